"""Who can use a running halvoran-cli serve: a request without the secret,
with a foreign Host header, without the page's cookie, or a button press from
a page of another origin (in the real browser) are all refused."""
import http.client
import http.server
import os
import shutil
import sys
import tempfile
import threading
import time
import unittest

import cdp

BIN_DIR = os.environ["HALVORAN_BIN_DIR"]


class ServeSecurityTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="halvoran-serve-sec-")
        cls.programs = cdp.Programs(BIN_DIR, cls.work)
        cls.browser = cdp.Browser(cls.work)
        cls.tab = cls.browser.open_tab(cls.programs.address)
        cls.tab.wait("document.getElementById('StatusMessage').textContent === 'Not connected to printer'",
                     what="the page")

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.programs.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    def request(self, method, path, headers=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.programs.port, timeout=10)
        connection.request(method, path, headers=headers or {})
        response = connection.getresponse()
        response.read()
        connection.close()
        return response.status

    def test_refusals_without_secret_host_or_cookie(self):
        secret = "/" + self.programs.secret
        cases = [
            ("no secret", "GET", "/app/", {}),
            ("wrong secret", "GET", "/" + "0" * 32 + "/app/", {}),
            ("foreign Host", "GET", secret + "/app/", {"Host": "evil.example:%d" % self.programs.port}),
            ("Host of another port", "GET", secret + "/app/", {"Host": "127.0.0.1:1"}),
            ("no cookie: events", "GET", secret + "/app/events", {}),
            ("no cookie: connect", "POST", secret + "/app/connect",
             {"Origin": "http://127.0.0.1:%d" % self.programs.port, "Sec-Fetch-Site": "same-origin"}),
        ]
        for what, method, path, headers in cases:
            with self.subTest(what):
                self.assertEqual(self.request(method, path, headers), 403)
        self.assertEqual(self.request("GET", secret + "/app/"), 200)

    def test_a_page_of_another_origin_cannot_press_a_button(self):
        # A page on the same machine but another port is the same site: the
        # browser sends the strict cookie with its requests, and only the
        # origin check stands between it and the printer.
        target = self.programs.address + "connect"
        page = ("<title>other</title><iframe name=sink></iframe>"
                "<form method=post action='%s' target=sink></form>"
                "<script>fetch('%s', {method: 'POST', mode: 'no-cors', credentials: 'include'});"
                "document.forms[0].submit();</script>" % (target, target)).encode()

        class Page(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.end_headers()
                self.wfile.write(page)

            def log_message(self, *args):
                pass

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Page)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            other = self.browser.open_tab("about:blank")
            other.call("Network.enable")
            other.call("Page.navigate", {"url": "http://127.0.0.1:%d/" % server.server_address[1]})
            deadline = time.time() + 10
            answers = []
            while len(answers) < 2 and time.time() < deadline:
                other.js("1")  # lets the events of the tab arrive
                answers = [e["params"]["response"]["status"] for e in self.browser.events
                           if e.get("sessionId") == other.session and e["method"] == "Network.responseReceived"
                           and e["params"]["response"]["url"] == target]
                time.sleep(0.1)
            # Both reached the tool, the form post and the fetch, and both were refused.
            self.assertEqual(answers, [403, 403])
        finally:
            server.shutdown()
            server.server_close()
        time.sleep(0.5)
        self.assertEqual(self.tab.js("document.getElementById('StatusMessage').textContent"),
                         "Not connected to printer")


if __name__ == "__main__":
    sys.path.insert(0, os.path.dirname(__file__))
    unittest.main(verbosity=2)
