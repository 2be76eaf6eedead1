"""halvoran-cli serve in Debian's Chromium, headless, against halvoran-sim
over a pty: the whole window in a page, driven as a user would. The steps
build on each other (one printer, one serve, one browser), so they run in
the order of their names."""
import os
import shutil
import sys
import tempfile
import time
import unittest

import cdp

BIN_DIR = os.environ["HALVORAN_BIN_DIR"]

PRELUDE = """
var panel = () => document.getElementById('Browser').contentDocument;
var frame = (name) => panel().querySelector('frame[name="' + name + '"]').contentDocument;
var statusText = () => document.getElementById('StatusMessage').textContent;
var enabled = (id) => !document.getElementById(id).disabled;
"""

# The home page's five frames have all loaded their pages.
PANEL_LOADED = ("(() => { const frames = [...panel().querySelectorAll('frame')]; return frames.length === 5 && "
                "frames.every(f => f.contentDocument && f.contentDocument.readyState === 'complete' && "
                "f.contentDocument.location.href !== 'about:blank') && "
                "frame('toc').querySelectorAll('a').length > 10; })()")
NOT_CONNECTED = "Not connected to printer"
CONNECTED = "Printer has been successfully connected "
RESET = "This change requires a reset of the printer, please wait "
REBOOT_QUESTION = "The printer is rebooting. Are you sure to stop the Configuration Tool anyway!"


class ServePanelTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="halvoran-serve-")
        cls.downloads = os.path.join(cls.work, "downloads")
        os.makedirs(cls.downloads)
        # The printer is back 2 s after a restart (the tool still waits its
        # 14 s); the line is paced as a 57600 baud one, so an upload's
        # progress lasts long enough to be seen.
        cls.programs = cdp.Programs(BIN_DIR, cls.work, sim_flags=["--restart-ms", "2000", "--baud", "57600"])
        cls.browser = cdp.Browser(cls.work)
        cls.browser.call("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": cls.downloads})
        cls.tab = cls.open_tab()
        cls.other = None

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.programs.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    @classmethod
    def open_tab(cls):
        tab = cls.browser.open_tab(cls.programs.address)
        tab.wait("document.readyState === 'complete' && document.getElementById('StatusMessage').textContent",
                 what="the page")
        tab.js(PRELUDE)
        return tab

    def status_is(self, text, tab=None, timeout=20):
        (tab or self.tab).wait("statusText() === %r" % text, timeout, what="status %r" % text)

    def click(self, element_id, tab=None):
        (tab or self.tab).js("document.getElementById(%r).click()" % element_id)

    def follow(self, href):
        """Clicks the contents' link and waits for the main frame to show its page."""
        # The page shown now is marked, so that the new one is told from it.
        self.tab.js("frame('main').shownBefore = true; frame('toc').querySelector('a[href=\"%s\"]').click()" % href)
        try:
            return self.tab.wait("!frame('main').shownBefore && frame('main').location.pathname.endsWith('/%s') && "
                             "frame('main').readyState === 'complete' && frame('main').body.innerText" % href,
                             what="the main frame showing " + href)
        except cdp.CdpError as error:
            raise cdp.CdpError("%s; status %r, main frame %r" % (error, self.tab.js("statusText()"),
                                                                 self.tab.js("frame('main').location.href")))

    def connect(self):
        # A printer that is still restarting may miss the first attempt.
        for _ in range(5):
            self.tab.wait("enabled('ConnectButton')", what="Connect enabled")
            self.click("ConnectButton")
            self.tab.wait("statusText() === %r || statusText().startsWith('/') || statusText().startsWith('Fail')" % CONNECTED,
                          30, what="the end of Connect")
            if not self.tab.js("statusText().startsWith('Fail')"):
                break
            time.sleep(1)
        self.tab.wait(PANEL_LOADED, what="the printer's panel")

    def test_1_the_page_shows_the_window_before_connecting(self):
        tab = self.tab
        self.status_is(NOT_CONNECTED)
        self.assertEqual(tab.js("document.title"), "Halvoran Printer Config Tool V1.5")
        self.assertEqual(tab.js("document.getElementById('StatusLabel').textContent"), "State:")
        self.assertEqual(tab.js("getComputedStyle(document.getElementById('StatusMessage')).color"), "rgb(0, 0, 0)")
        lists = tab.js("""[...['InterfaceList', 'PortNumberList', 'BaudList', 'FormatList']].map(id => {
            const l = document.getElementById(id);
            return [l.options.length, l.selectedIndex >= 0 ? l.options[l.selectedIndex].text : null, !l.disabled]; })""")
        self.assertEqual(lists[0], [3, "COM Port", True])   # --interface com
        self.assertEqual(lists[1], [16, "1", True])
        self.assertEqual(lists[2][0], 6)
        self.assertEqual(lists[3][0], 6)
        self.assertTrue(lists[2][2] and lists[3][2])      # serial settings enabled for COM
        self.assertEqual([tab.js("document.getElementById(%r).textContent" % b)
                          for b in ("ConnectButton", "DisconnectButton", "InterfaceLabel", "BaudLabel")],
                         ["Connect", "DisConnect", "SelectPort:", "Baud :"])
        # The welcome page is in the panel, with its pictures.
        tab.wait("panel().location.pathname.endsWith('/welcome_local.htm') && "
                 "panel().querySelector('img[src=\"printer.gif\"]').complete", what="the welcome page")
        # The About text is reachable.
        self.click("AboutButton")
        self.assertEqual(tab.js("document.getElementById('AboutBox').open && "
                                "document.getElementById('AboutText').textContent"),
                         "Halvoran Printer Config Tool V1.5")
        self.click("AboutOk")

    def test_2_connect_and_follow_links(self):
        self.connect()
        self.assertFalse(self.tab.js("enabled('ConnectButton')"))
        self.tab.wait("enabled('DisconnectButton')", 10, what="DisConnect enabled")
        for href, heading in (("cfgs.htm", "Printing"), ("printer.htm", "Printer information"),
                              ("font.htm", "Fonts")):
            self.assertIn(heading, self.follow(href))
            self.status_is("/%s is loaded !" % href)

    def test_3_submit_a_form(self):
        self.follow("cfgs.htm")
        old = self.tab.js("frame('main').querySelector('input[name=\"print.darkness\"]').value")
        new = "17" if old != "17" else "18"
        self.tab.js("""(() => { const d = frame('main');
            d.querySelector('input[name="print.darkness"]').value = %r;
            d.querySelector('input[type=submit]').click(); })()""" % new)
        self.status_is("/prscfgs.htm is loaded !")
        self.tab.wait("frame('main').location.pathname.endsWith('/prscfgs.htm') && "
                      "frame('main').body.innerText.includes('Settings saved')", what="the printer's answer")
        self.follow("cfgs.htm")
        self.assertEqual(self.tab.js("frame('main').querySelector('input[name=\"print.darkness\"]').value"), new)

    def tabs_agree(self):
        shown = ("JSON.stringify([statusText(), enabled('ConnectButton'), enabled('DisconnectButton'), "
                 "document.getElementById('InterfaceList').selectedIndex])")
        deadline = time.time() + 20
        while self.tab.js(shown) != self.other.js(shown):
            self.assertLess(time.time(), deadline, "the tabs disagree: %s / %s" % (self.tab.js(shown),
                                                                                   self.other.js(shown)))
            time.sleep(0.1)

    def test_4_a_second_tab_shows_the_same_window(self):
        cls = type(self)
        cls.other = self.open_tab()
        # It shows the printer's panel too (its frames loaded as the window's would be).
        self.other.wait(PANEL_LOADED, what="the panel in the second tab")
        self.tabs_agree()
        # A change made in the first tab reaches the second (once the second
        # tab's own frames are through the logic).
        time.sleep(1)
        self.follow("codes.htm")
        self.status_is("/codes.htm is loaded !")
        self.tabs_agree()
        self.assertEqual(self.other.js("statusText()"), "/codes.htm is loaded !")

    def test_5_save_the_configuration_as_a_download(self):
        self.follow("action.htm")
        self.tab.js("frame('main').querySelector('a[href=\"conf.cfg\"]').click()")
        path = os.path.join(self.downloads, "conf.cfg")
        deadline = time.time() + 20
        while not os.path.exists(path) and time.time() < deadline:
            time.sleep(0.1)
        self.assertTrue(os.path.exists(path), "no conf.cfg download")
        with open(path, "rb") as got, open(os.path.join(self.programs.folder, "p1", "conf.cfg"), "rb") as cached:
            data = got.read()
            self.assertEqual(data, cached.read())
        self.assertTrue(data.startswith(b"\x1b]V25MiHi"))
        # The panel stays where it was; no file is left on the serving machine.
        self.assertTrue(self.tab.js("frame('main').location.pathname.endsWith('/action.htm')"))
        self.assertFalse([n for n in os.listdir(self.work) if n.startswith("halvoran-save-")
                          and os.listdir(os.path.join(self.work, n))])

    def test_6_wait_out_a_restart_and_answer_a_question(self):
        self.follow("svcfg.htm")
        self.tab.js("frame('main').querySelector('input[type=submit]').click()")
        self.tab.wait("statusText().startsWith(%r + ' 1')" % RESET, what="the countdown")
        # Disconnect during the wait asks in every tab; the answer of one is the answer.
        self.click("DisconnectButton")
        for tab in (self.tab, self.other):
            self.assertEqual(tab.wait("document.getElementById('QuestionBox').open && "
                                      "document.getElementById('QuestionText').textContent",
                                      what="the question"), REBOOT_QUESTION)
        self.click("QuestionCancel", self.other)
        for tab in (self.tab, self.other):
            tab.wait("!document.getElementById('QuestionBox').open", what="the question closed")
        # The wait goes on and ends with the printer connected again (and the
        # page before the form fetched again).
        self.tab.wait("statusText().startsWith(%r + ' ')" % RESET, what="the countdown going on")
        ended = self.tab.wait("!statusText().startsWith(%r) && statusText()" % RESET, 30, what="the wait's end")
        self.assertTrue(ended == CONNECTED or ended.endswith(" is loaded !"), ended)
        # The monitor lets navigation through again just after its last text.
        time.sleep(1)
        self.assertIn("Printing", self.follow("cfgs.htm"))

    def test_7_upload_a_configuration_file_through_the_file_chooser(self):
        self.follow("dwnld.htm")
        chooser = self.tab.element("frame('main').querySelector('input[type=file]')")
        self.tab.call("DOM.setFileInputFiles", {"files": [os.path.join(self.downloads, "conf.cfg")],
                                                "objectId": chooser})
        # Every text the status bar shows from now on.
        self.tab.js("window.shown = []; new MutationObserver(() => shown.at(-1) === statusText() || "
                    "shown.push(statusText()))"
                    ".observe(document.getElementById('StatusMessage'), {childList: true, subtree: true})")
        self.tab.js("frame('main').querySelector('input[type=submit]').click()")
        self.status_is(NOT_CONNECTED, timeout=30)
        shown = self.tab.js("shown")
        progress = [t for t in shown if t.startswith("Sending data to printer : ")]
        self.assertTrue(progress, shown)
        self.assertEqual(shown[0], "Cfg download in process, please wait ")
        self.assertEqual(shown[-2:], ["Download process completed, config tool terminates in few seconds",
                                      NOT_CONNECTED])
        self.tab.wait("enabled('ConnectButton')", what="Connect enabled")

    def test_8_stop_a_restart_wait_with_ok_and_disconnect(self):
        self.connect()
        self.follow("svcfg.htm")
        self.tab.js("frame('main').querySelector('input[type=submit]').click()")
        self.tab.wait("statusText().startsWith(%r + ' 1')" % RESET, what="the countdown")
        self.click("DisconnectButton")
        self.tab.wait("document.getElementById('QuestionBox').open", what="the question")
        self.click("QuestionOk")
        self.status_is(NOT_CONNECTED, timeout=10)
        # Either tab may have made the navigation; both show the welcome page.
        for tab in (self.tab, self.other):
            tab.wait("!!panel().querySelector('img[src=\"printer.gif\"]')", what="the welcome page again")
        # Connected again and disconnected with the button alone.
        time.sleep(2)
        self.connect()
        self.click("DisconnectButton")
        self.status_is(NOT_CONNECTED)
        # The status text comes first; Connect is enabled when Disconnect has ended.
        self.tab.wait("enabled('ConnectButton')", 10, what="Connect enabled")

    def test_9_a_signal_ends_serve_as_the_close_request(self):
        self.connect()
        self.assertEqual(self.programs.stop_serve(), 128 + 15)
        self.assertNotIn("halvoran-cli:", self.programs.errors())


if __name__ == "__main__":
    sys.path.insert(0, os.path.dirname(__file__))
    unittest.main(verbosity=2, failfast=True)
