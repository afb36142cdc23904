#!/usr/bin/env python3
"""SMTP server for tests: 127.0.0.1 on a free port, every message received written to a folder.

    smtpserver.py [--starttls | --cert CERT KEY] FOLDER [USER PASSWORD]
With --starttls the server offers STARTTLS with a self-signed certificate made for the run; with --cert
it offers STARTTLS with that certificate (PEM) and key. With a user, AUTH (PLAIN/LOGIN, no TLS needed) is offered and required. Prints "PORT <n>" once it
listens. For message n it writes msg-n.eml (the message as received) and msg-n.json (envelope, subject,
plain-text body and attachments, their bytes in base64), the .json last.
"""
import asyncio
import base64
import email
import email.policy
import json
import os
import sys
import threading

from aiosmtpd.smtp import SMTP, AuthResult


class Handler:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, "msg-%d" % self.count)
        raw = envelope.original_content
        with open(base + ".eml", "wb") as f:
            f.write(raw)
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        body = msg.get_body(preferencelist=("plain",))
        attachments = []
        for part in msg.iter_attachments():
            attachments.append({
                "filename": part.get_filename(),
                "content_type": part.get_content_type(),
                "data": base64.b64encode(part.get_payload(decode=True) or b"").decode(),
            })
        info = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "from": str(msg.get("From", "")),
            "to": str(msg.get("To", "")),
            "subject": str(msg.get("Subject", "")),
            "message_id": str(msg.get("Message-ID", "")),
            "date": str(msg.get("Date", "")),
            "body": body.get_content() if body is not None else "",
            "attachments": attachments,
        }
        tmp = base + ".json.tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(info, f)
        os.replace(tmp, base + ".json")
        return "250 OK"


def self_signed_context(folder):
    import ssl
    import subprocess
    cert = os.path.join(folder, "cert.pem")
    key = os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "1", "-subj", "/CN=127.0.0.1"], check=True, capture_output=True)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    return context


def given_context(cert, key):
    import ssl
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    return context


def main():
    args = sys.argv[1:]
    tls_context = None
    if args and args[0] == "--starttls":
        args = args[1:]
        tls_context = "self-signed"
    elif args and args[0] == "--cert":
        tls_context = given_context(args[1], args[2])
        args = args[3:]
    folder = args[0]
    user = args[1] if len(args) > 2 else None
    password = args[2] if len(args) > 2 else None
    if tls_context == "self-signed":
        tls_context = self_signed_context(folder)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (auth_data.login.decode() == user and auth_data.password.decode() == password)
        return AuthResult(success=ok, handled=False)

    import warnings
    warnings.simplefilter("ignore")
    handler = Handler(folder)
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)

    def factory():
        extra = {"tls_context": tls_context, "require_starttls": True} if tls_context else {}
        if user is None:
            return SMTP(handler, **extra)
        return SMTP(handler, authenticator=authenticator, auth_require_tls=False, auth_required=True, **extra)

    server = loop.run_until_complete(loop.create_server(factory, "127.0.0.1", 0))
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)

    def watch_stdin():
        sys.stdin.read()
        loop.call_soon_threadsafe(loop.stop)

    threading.Thread(target=watch_stdin, daemon=True).start()
    loop.run_forever()


if __name__ == "__main__":
    main()
