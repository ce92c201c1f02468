#!/usr/bin/python3
"""A submission server on 127.0.0.1 for the mail tests.

STARTTLS is required before anything else, AUTH only after TLS and before MAIL. With
--no-starttls the server offers no STARTTLS at all but still offers AUTH on the plain connection,
as a misconfigured server would; with --silent-quit it never answers QUIT. --size-limit sets the
advertised and enforced SIZE (0: none), --data-reply answers the end of every message with the
given reply instead of taking it, and --no-auth offers no AUTH at all while still requiring a
login before MAIL. Every message is
saved raw (message-N.eml) with its envelope (message-N.json); every command verb is appended to
commands.log as it arrives, one per line, with CONNECT for each new connection. Arguments are
never logged, so a password sent with AUTH stays out of the log.

Prints "READY <port>" once it accepts connections.
"""

import argparse
import asyncio
import json
import os
import signal
import socket
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def free_port():
    # The controller cannot bind port 0, so take one the kernel hands out and release it.
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Recorder:
    def __init__(self, outdir, refused_recipient, data_reply):
        self.outdir = outdir
        self.refused_recipient = refused_recipient
        self.data_reply = data_reply
        self.active = False
        self.count = 0
        self.lock = threading.Lock()

    def command(self, verb):
        if not self.active:
            return
        with self.lock, open(os.path.join(self.outdir, "commands.log"), "a") as log:
            log.write(verb + "\n")

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.refused_recipient and address == self.refused_recipient:
            return "550 5.1.1 No such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.data_reply:
            return self.data_reply
        with self.lock:
            self.count += 1
            stem = os.path.join(self.outdir, "message-%d" % self.count)
        with open(stem + ".json.part", "w") as meta:
            json.dump({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos}, meta)
        with open(stem + ".eml", "wb") as raw:
            raw.write(envelope.original_content)
        # The envelope file appears last, so a reader that sees it finds the whole message.
        os.replace(stem + ".json.part", stem + ".json")
        return "250 Message accepted for delivery"


class RecordingSMTP(SMTP):
    def __init__(self, handler, recorder, silent_quit=False, offer_auth=True, **kwargs):
        super().__init__(handler, **kwargs)
        self._recorder = recorder
        self._offer_auth = offer_auth
        if silent_quit:
            self._smtp_methods["QUIT"] = self._never_answer
        for verb, method in list(self._smtp_methods.items()):
            self._smtp_methods[verb] = self._recorded(verb, method)

    def _recorded(self, verb, method):
        async def call(arg):
            self._recorder.command(verb)
            return await method(arg)

        return call

    async def push(self, status):
        # The one place the EHLO answer can lose its AUTH line without rewriting smtp_EHLO.
        if not self._offer_auth and status.startswith("250-AUTH"):
            return
        await super().push(status)

    async def _never_answer(self, arg):
        # Holds the connection open without a reply until the client gives up on it.
        await asyncio.Event().wait()

    def connection_made(self, transport):
        if self.transport is None:  # not the STARTTLS upgrade of a running connection
            self._recorder.command("CONNECT")
        super().connection_made(transport)


class RecordingController(Controller):
    def __init__(self, handler, recorder, silent_quit=False, offer_auth=True, **kwargs):
        self._recorder = recorder
        self._silent_quit = silent_quit
        self._offer_auth = offer_auth
        super().__init__(handler, **kwargs)

    def factory(self):
        return RecordingSMTP(self.handler, self._recorder, self._silent_quit, self._offer_auth,
                             **self.SMTP_kwargs)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--outdir", required=True)
    parser.add_argument("--refuse-recipient", default="")
    parser.add_argument("--no-starttls", action="store_true")
    parser.add_argument("--silent-quit", action="store_true")
    parser.add_argument("--size-limit", type=int, default=-1)
    parser.add_argument("--data-reply", default="")
    parser.add_argument("--no-auth", action="store_true")
    args = parser.parse_args()

    port = args.port or free_port()
    tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    tls.load_cert_chain(args.cert, args.key)

    def authenticator(server, session, envelope, mechanism, auth_data):
        good = (isinstance(auth_data, LoginPassword)
                and auth_data.login == args.user.encode()
                and auth_data.password == args.password.encode())
        # handled=False: the server itself answers 535 on a bad login.
        return AuthResult(success=good, handled=False)

    recorder = Recorder(args.outdir, args.refuse_recipient, args.data_reply)
    limits = {}
    if args.size_limit >= 0:
        limits["data_size_limit"] = args.size_limit or None
    starttls = not args.no_starttls
    controller = RecordingController(
        recorder, recorder, args.silent_quit, not args.no_auth,
        hostname="127.0.0.1", port=port,
        tls_context=tls if starttls else None, require_starttls=starttls,
        auth_required=True, auth_require_tls=starttls,
        authenticator=authenticator, decode_data=False, **limits)
    controller.start()
    recorder.active = True  # the controller's own start-up probe is not a client

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    print("READY %d" % port, flush=True)
    stop.wait()
    controller.stop()


if __name__ == "__main__":
    sys.exit(main())
