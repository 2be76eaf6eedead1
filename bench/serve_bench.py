"""The cost of halvoran-cli serve in Debian's Chromium (headless): its
resident memory idle and after following printer links in the page, and the
time from a click on a link to the page shown against the line time of the
link's request and answer. Prints table rows for bench/run.sh.
Usage: serve_bench.py BIN_DIR BAUD"""
import os
import re
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "browser"))
import cdp  # noqa: E402

BIN_DIR, BAUD = sys.argv[1], int(sys.argv[2])
LINKS = 30

CLICK = """new Promise(r => {
  const panel = document.getElementById('Browser').contentDocument;
  const main = panel.querySelector('frame[name="main"]');
  const t0 = performance.now();
  main.addEventListener('load', () => r(performance.now() - t0), {once: true});
  main.ownerDocument.querySelector('frame[name="toc"]').contentDocument
      .querySelector('a[href="%s"]').click();
})"""


def rss_kib(pid):
    for line in open("/proc/%d/status" % pid):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def line_bytes(trace, start):
    """Bytes written and read on the link in the trace from offset start."""
    with open(trace) as f:
        f.seek(start)
        text = f.read()
    return sum(int(n) for n in re.findall(r" (?:write|read) \S+ (\d+) bytes?", text))


def row(figure, measured, ideal, unit, how):
    ratio = "%.2f" % (measured / ideal) if ideal else "-"
    print("| %s | %s %s | %s | %s | %s |" % (figure, measured, unit, ("%s %s" % (ideal, unit)) if ideal else "-",
                                           ratio, how))


def main():
    work = tempfile.mkdtemp(prefix="halvoran-serve-bench-")
    trace = os.path.join(work, "trace")
    programs = browser = None
    try:
        programs = cdp.Programs(BIN_DIR, work, sim_flags=["--baud", str(BAUD)], serve_flags=["--trace", trace])
        browser = cdp.Browser(work)
        tab = browser.open_tab(programs.address)
        tab.wait("document.getElementById('StatusMessage').textContent === 'Not connected to printer'")
        time.sleep(1)
        idle = rss_kib(programs.serve.pid)
        tab.js("document.getElementById('ConnectButton').click()")
        tab.wait("(() => { try { return document.getElementById('Browser').contentDocument"
                 ".querySelector('frame[name=\"toc\"]').contentDocument.querySelectorAll('a').length > 10; }"
                 " catch (e) { return false; } })()", 60)
        time.sleep(1)
        links = tab.js("[...document.getElementById('Browser').contentDocument.querySelector('frame[name=\"toc\"]')"
                       ".contentDocument.querySelectorAll('a[target=main]')].map(a => a.getAttribute('href'))"
                       ".filter(h => h !== 'toggle.htm')")
        shown, lines, memory = [], [], {}
        for i in range(LINKS):
            href = links[i % len(links)]
            start = os.path.getsize(trace)
            ms = tab.js(CLICK % href)
            time.sleep(0.2)  # the status text after the page
            if i < len(links):
                shown.append(ms)
                lines.append(line_bytes(trace, start) * 10 * 1000 / BAUD)
            if i + 1 in (10, LINKS):
                memory[i + 1] = rss_kib(programs.serve.pid)
        over = [s - l for s, l in zip(shown, lines)]
        row("serve: resident memory, page open, idle", round(idle / 1024, 1), 0, "MiB", "VmRSS of halvoran-cli serve; goal < 20 MiB")
        row("serve: resident memory after 10 links", round(memory[10] / 1024, 1), 0, "MiB", "connected, 10 printer pages followed in the page")
        row("serve: resident memory after %d links" % LINKS, round(memory[LINKS] / 1024, 1), round(memory[10] / 1024, 1), "MiB",
            "ideal = after 10 links: no growth")
        row("serve: click to page shown, %d first visits" % len(shown), round(statistics.median(shown)),
            round(statistics.median(lines)), "ms",
            "median; from the click in the page to the frame's load; ideal = request + answer bytes on the line / %d B/s "
            "(from --trace); median over the line time %d ms, goal < 50" % (BAUD // 10, round(statistics.median(over))))
    finally:
        if browser:
            browser.close()
        if programs:
            programs.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
