"""Debian's Chromium, headless, driven over its DevTools protocol, and the
programs under test (halvoran-sim on a pty, halvoran-cli serve) around it.
Used by the browser tests and the serve benchmark."""
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time

import websocket

CHROMIUM = os.environ.get("CHROMIUM", "/usr/bin/chromium")


class CdpError(Exception):
    pass


class Browser:
    """One headless Chromium with a fresh profile; sessions are its tabs."""

    def __init__(self, work):
        self.profile = tempfile.mkdtemp(prefix="chromium-", dir=work)
        self.log = open(os.path.join(work, "chromium.log"), "wb")
        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--user-data-dir=" + self.profile, "--remote-debugging-port=0", "--window-size=1200,900"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        self.proc = subprocess.Popen([CHROMIUM] + flags + ["about:blank"], stdout=self.log, stderr=self.log,
                                     start_new_session=True)
        active = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.time() + 30
        while time.time() < deadline:
            if os.path.exists(active):
                with open(active) as f:
                    lines = f.read().split("\n")
                if len(lines) >= 2 and lines[1]:
                    break
            if self.proc.poll() is not None:
                raise CdpError("chromium ended at start; see chromium.log")
            time.sleep(0.05)
        else:
            raise CdpError("chromium wrote no DevToolsActivePort")
        self.ws = websocket.create_connection("ws://127.0.0.1:%s%s" % (lines[0], lines[1]), timeout=120,
                                              suppress_origin=True)
        self.next_id = 0
        self.events = []

    def call(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        self.ws.send(json.dumps(message))
        while True:
            reply = json.loads(self.ws.recv())
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise CdpError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            if "method" in reply:
                self.events.append(reply)

    def open_tab(self, url):
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        tab = Tab(self, session, target)
        self.call("Page.enable", session=session)
        self.call("Page.navigate", {"url": url}, session=session)
        return tab

    def close(self):
        try:
            self.ws.close()
        except Exception:
            pass
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)


class Tab:
    def __init__(self, browser, session, target):
        self.browser = browser
        self.session = session
        self.target = target

    def call(self, method, params=None):
        return self.browser.call(method, params, self.session)

    def js(self, expression):
        """The value of a JavaScript expression in the page (promises awaited)."""
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True})
        if "exceptionDetails" in result:
            raise CdpError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def element(self, expression):
        """A remote object id for the element an expression gives."""
        result = self.call("Runtime.evaluate", {"expression": expression})
        if "objectId" not in result["result"]:
            raise CdpError("no element: " + expression)
        return result["result"]["objectId"]

    def wait(self, expression, timeout=20, what=None):
        """Polls until the expression is truthy; returns its value."""
        deadline = time.time() + timeout
        last = None
        while time.time() < deadline:
            try:
                last = self.js(expression)
            except CdpError as error:
                last = error
            if last and not isinstance(last, CdpError):
                return last
            time.sleep(0.05)
        raise CdpError("timed out waiting for %s (last: %r)" % (what or expression, last))


class Programs:
    """halvoran-sim on a pty and halvoran-cli serve over it, in a private
    program folder and runtime folder."""

    def __init__(self, bin_dir, work, sim_flags=(), serve_flags=()):
        self.bin_dir = bin_dir
        self.work = work
        self.folder = os.path.join(work, "prog")
        shutil.copytree(os.path.join(bin_dir, "p1"), os.path.join(self.folder, "p1"))
        self.runtime = os.path.join(work, "run")
        os.makedirs(self.runtime, mode=0o700)
        self.link = os.path.join(work, "tty")
        with open(os.path.join(work, "sim.err"), "wb") as sim_err:
            self.sim = subprocess.Popen([os.path.join(bin_dir, "halvoran-sim"), "--pty", "--link", self.link,
                                         "--quiet"] + list(sim_flags), stdout=subprocess.DEVNULL, stderr=sim_err)
        deadline = time.time() + 10
        while not os.path.islink(self.link):
            if time.time() > deadline:
                raise CdpError("halvoran-sim did not open its pty")
            time.sleep(0.02)
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, TMPDIR=work)
        self.serve_err = open(os.path.join(work, "serve.err"), "wb")
        self.serve = subprocess.Popen([os.path.join(bin_dir, "halvoran-cli"), "--folder", self.folder,
                                       "--interface", "com", "--device", self.link] + list(serve_flags) + ["serve"],
                                      stdout=subprocess.PIPE, stderr=self.serve_err, env=env)
        self.address = self.serve.stdout.readline().decode().strip()
        if not self.address.startswith("http://127.0.0.1:"):
            raise CdpError("serve printed no address: %r; %s" % (self.address, self.errors()))
        rest = self.address[len("http://127.0.0.1:"):]
        self.port = int(rest.split("/")[0])
        self.secret = rest.split("/")[1]

    def errors(self):
        self.serve_err.flush()
        with open(os.path.join(self.work, "serve.err"), "rb") as f:
            return f.read().decode(errors="replace")

    def stop_serve(self, sig=signal.SIGTERM, timeout=30):
        """Ends serve with a signal; its exit status."""
        self.serve.send_signal(sig)
        return self.serve.wait(timeout)

    def close(self):
        for proc in (self.serve, self.sim):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(30)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        self.serve.stdout.close()
        self.serve_err.close()
