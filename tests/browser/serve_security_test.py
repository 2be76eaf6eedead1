"""Who can use a running halvoran-cli serve: a request without the secret,
with a foreign Host header, without the page's cookie, or a button press from
a page of another origin (in the real browser) are all refused."""
import http.client
import os
import sys
import tempfile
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
        # A page outside the tool (its origin is not the tool's) posts to the
        # Connect endpoint with the browser's cookies: the browser does not
        # send the strict cookie and names the origin, the tool refuses.
        other = self.browser.open_tab("data:text/html,<title>other</title>")
        other.wait("document.title === 'other'")
        target = self.programs.address + "connect"
        other.js("fetch(%r, {method: 'POST', mode: 'no-cors', credentials: 'include'}).then(() => 1, () => 1)"
                 % target)
        other.js("new Promise(r => { const f = document.createElement('form'); f.method = 'POST'; "
                 "f.action = %r; f.target = 'sink'; const i = document.createElement('iframe'); i.name = 'sink'; "
                 "i.onload = () => r(1); document.body.append(i, f); f.submit(); })" % target)
        time.sleep(1)
        self.assertEqual(self.tab.js("document.getElementById('StatusMessage').textContent"),
                         "Not connected to printer")
        self.assertTrue(self.tab.js("!document.getElementById('ConnectButton').disabled"))


if __name__ == "__main__":
    sys.path.insert(0, os.path.dirname(__file__))
    unittest.main(verbosity=2)
