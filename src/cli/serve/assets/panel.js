// The window's bottom band in the page: draws the state the tool sends as
// server-sent events, and hands clicks and selections back as POSTs. The
// printer's panel itself is the iframe, served by the tool's loopback host.
"use strict";

const $ = (id) => document.getElementById(id);
const controlNames = ["InterfaceLabel", "InterfaceList", "PortNumberList", "ConnectButton", "DisconnectButton",
                      "SerialGroup", "BaudLabel", "BaudList", "FormatLabel", "FormatList"];
let shownLoad = 0;           // the panel load this tab has shown
let firstState = true;
let lastDownload = 0;        // downloads offered before this tab opened are not taken
let shownQuestion = 0;
let state = null;

function post(path) {
  return fetch(path, { method: "POST", credentials: "same-origin", cache: "no-store" });
}

// The window's layout rule for a client area of cx x cy (the same order and
// distances as the window).
function layout() {
  const cx = window.innerWidth, cy = window.innerHeight;
  const el = (id) => $(id);
  const w = (id) => el(id).offsetWidth, h = (id) => el(id).offsetHeight;
  const place = (id, left, top) => { el(id).style.left = left + "px"; el(id).style.top = top + "px"; return left; };
  const browser = el("Browser");
  if (cy < 112) {
    Object.assign(browser.style, { left: "0px", top: "0px", width: cx + "px", height: "0px" });
    return;
  }
  Object.assign(browser.style, { left: "2px", top: "2px", width: (cx - 4) + "px", height: (cy - 112) + "px" });
  place("InterfaceLabel", 2, cy - 106);
  const xi = place("InterfaceList", w("InterfaceLabel") + 10, cy - 108);
  const xp = place("PortNumberList", xi + w("InterfaceList") + 2, cy - 108);
  const xc = place("ConnectButton", xp + w("PortNumberList") + 6, cy - 108);
  const xd = place("DisconnectButton", xc + w("ConnectButton") + 12, cy - 108);
  place("SerialGroup", 2, cy - 82);
  el("SerialGroup").style.width = (xd + w("DisconnectButton")) + "px";
  place("BaudLabel", 20, cy - 64);
  const xb = place("BaudList", w("BaudLabel") + 28, cy - 68);
  const xf = place("FormatLabel", xb + w("BaudList") + 48, cy - 64);
  place("FormatList", xf + w("FormatLabel") + 2, cy - 68);
  place("AboutButton", Math.max(xd + w("DisconnectButton") + 12, cx - w("AboutButton") - 4), cy - 64);
  place("StatusBar", 0, cy - 68 + h("FormatList") + 20);
}

// A row's hint (what its choice opens) is its tooltip, and the closed list's
// for the chosen row; rows with something attached are bold.
function setRows(list, rows, selected, hints, attached) {
  const same = list.options.length === rows.length && rows.every((r, i) => list.options[i].text === r);
  if (!same) {
    list.replaceChildren(...rows.map((r, i) => new Option(r, String(i))));
  }
  list.selectedIndex = selected;
  [...list.options].forEach((option, i) => {
    option.title = (hints && hints[i]) || "";
    option.style.fontWeight = attached && attached[i] ? "bold" : "";
  });
  list.title = (hints && selected >= 0 && hints[selected]) || "";
}

function renderControls(s) {
  for (const name of controlNames) {
    const c = s.controls[name];
    const el = $(name);
    if (!c || !el) continue;
    if (c.rows) setRows(el, c.rows, c.selected, c.hints, c.attached);
    else if (name === "SerialGroup") el.querySelector("legend").textContent = c.text;
    else el.textContent = c.text;
    const disabled = !c.enabled || (s.busy && el.tagName !== "LABEL" && name !== "SerialGroup");
    if (el.tagName === "LABEL") el.setAttribute("aria-disabled", String(!c.enabled));
    else el.disabled = disabled;
  }
  document.body.classList.toggle("busy", s.busy);
}

function renderStatus(st) {
  const label = $("StatusLabel"), message = $("StatusMessage");
  label.textContent = st.label;
  label.style.color = st.labelColor;
  message.textContent = st.cause ? st.message + "  (" + st.cause + ")" : st.message;
  message.style.color = st.messageColor;
  message.title = st.cause;
}

// A new top-level page of the panel. One tab navigates to it (the logic sees
// that navigation, and those of its frames, as the window's browser would
// make them); every other tab shows the same pages from the page cache
// without a navigation of its own, which would reach the logic as the user's.
async function showPanel(panel) {
  if (panel.load <= shownLoad || !panel.path) return;
  shownLoad = panel.load;
  const frame = $("Browser");
  const answer = await post("take?load=" + panel.load);
  if (answer.ok && (await answer.text()) === "navigate") {
    frame.src = panel.path;
    return;
  }
  frame.removeAttribute("src");
  await viewPage(frame, panel.path, () => panel.load === shownLoad);
}

// The page cache file at path, once the tab that navigates has had it
// fetched; null when it is not there within about two seconds.
async function cachedPage(path, current) {
  for (let tries = 0; tries < 10 && current(); ++tries) {
    const page = await fetch(path, { credentials: "same-origin", cache: "no-store" });
    if (page.ok) return page.text();
    await new Promise((r) => setTimeout(r, 200));
  }
  return null;
}

// Writes the cached page into the frame, and likewise the pages of its
// frames; links and forms in them navigate as usual. A page the cache does
// not hold (the printer's settings changed meanwhile) is navigated to, so
// that the tool fetches it.
async function viewPage(frame, path, current) {
  const text = await cachedPage(path, current);
  if (!current()) return;
  if (text === null) {
    frame.src = path;
    return;
  }
  const base = path.substring(0, path.lastIndexOf("/") + 1);
  // Frames are written too, not loaded: their sources move aside first.
  const held = text.replace(/(<frame\b[^>]*?\s)src(\s*=)/gi, "$1data-view-src$2");
  const doc = frame.contentDocument;
  doc.open();
  doc.write('<base href="' + base + '">' + held);
  doc.close();
  adoptPanel(frame.contentWindow);
  for (const sub of doc.querySelectorAll("frame[data-view-src]")) {
    viewPage(sub, new URL(sub.getAttribute("data-view-src"), location.origin + base).pathname, current);
  }
}

// The panel is a frame of this page, not the window's whole browser: a link
// or form of its pages that names the top-level page ("_top") means the
// panel's frame here, and one that asks for a new window ("_blank") stays in
// its own frame, where the tool handles it as the window's browser does
// (conf.cfg and report.txt become downloads).
const watched = new WeakSet();  // frames whose loads are adopted
function adoptPanel(win) {
  let doc;
  try { doc = win.document; } catch (e) { return; }
  if (!doc) return;
  for (const el of doc.querySelectorAll("a[target], area[target], form[target], base[target]")) {
    const target = el.getAttribute("target").toLowerCase();
    if (target === "_top") el.setAttribute("target", "panel");
    else if (target === "_blank") el.removeAttribute("target");
  }
  for (const frame of doc.querySelectorAll("frame, iframe")) {
    if (!watched.has(frame)) {
      watched.add(frame);
      frame.addEventListener("load", () => adoptPanel(frame.contentWindow));
    }
    if (frame.contentDocument && frame.contentDocument.readyState === "complete") adoptPanel(frame.contentWindow);
  }
}

function showQuestion(q) {
  const box = $("QuestionBox");
  if (!q) {
    if (box.open) box.close();
    shownQuestion = 0;
    return;
  }
  if (q.id === shownQuestion) return;
  shownQuestion = q.id;
  $("QuestionText").textContent = q.text;
  box.classList.toggle("warning", q.warning);
  if (!box.open) box.showModal();
}

function answer(ok) {
  const id = shownQuestion;
  $("QuestionBox").close();
  if (id) post("answer?id=" + id + "&ok=" + (ok ? 1 : 0));
}

// A file the logic saved: the first tab to claim it downloads it, the tab
// the user works in first.
async function offerDownload(d) {
  if (!d || d.id <= lastDownload) return;
  lastDownload = d.id;
  if (!document.hasFocus()) await new Promise((r) => setTimeout(r, 500));
  const claim = await post("take?download=" + d.id);
  if (!claim.ok || (await claim.text()) !== "download") return;
  const a = document.createElement("a");
  a.href = "download?id=" + d.id;
  a.download = d.name;
  document.body.appendChild(a);
  a.click();
  a.remove();
}

function render(s) {
  state = s;
  document.title = s.caption;
  $("AboutButton").textContent = s.about.item;
  $("QuestionOk").textContent = $("AboutOk").textContent = s.buttons.ok;
  $("QuestionCancel").textContent = s.buttons.cancel;
  renderControls(s);
  renderStatus(s.status);
  layout();
  if (firstState) {
    firstState = false;
    lastDownload = s.download ? s.download.id : 0;
  }
  showPanel(s.panel);
  showQuestion(s.question);
  offerDownload(s.download);
}

function connectEvents() {
  const events = new EventSource("events");
  events.addEventListener("state", (e) => {
    document.body.classList.remove("offline");
    render(JSON.parse(e.data));
  });
  events.onerror = () => document.body.classList.add("offline");
}

$("Browser").addEventListener("load", () => adoptPanel($("Browser").contentWindow));
$("ConnectButton").addEventListener("click", () => post("connect"));
$("DisconnectButton").addEventListener("click", () => post("disconnect"));
for (const name of ["InterfaceList", "PortNumberList", "BaudList", "FormatList"]) {
  $(name).addEventListener("change", (e) => post("select?list=" + name + "&row=" + e.target.selectedIndex));
}
$("QuestionOk").addEventListener("click", () => answer(true));
$("QuestionCancel").addEventListener("click", () => answer(false));
$("QuestionBox").addEventListener("cancel", (e) => { e.preventDefault(); answer(false); });
$("AboutButton").addEventListener("click", () => {
  $("AboutTitle").textContent = state.about.title;
  $("AboutText").textContent = state.about.text;
  $("AboutBox").showModal();
});
$("AboutOk").addEventListener("click", () => $("AboutBox").close());
document.addEventListener("keydown", (e) => { if (e.key === "F1") { e.preventDefault(); $("AboutButton").click(); } });
window.addEventListener("resize", layout);
connectEvents();
