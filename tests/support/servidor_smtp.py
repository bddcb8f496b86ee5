#!/usr/bin/python3
"""An SMTP server on loopback for the tests: keeps every message it accepts as a file.

Prints "PORTA <n>" once it listens, then serves until SIGTERM. Each accepted message becomes
PASTA/NNNN.eml (the bytes as received) and PASTA/NNNN.json (envelope, login, whether TLS was on).
"""
import argparse
import asyncio
import json
import os
import random
import signal
import socket
import ssl
import sys
import threading
import time


def porta_livre():
    # Below 32768: the program keeps the SMTP port in a SMALLINT column.
    for porta in random.sample(range(20000, 32768), 200):
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", porta))
                return porta
            except OSError:
                continue
    raise SystemExit("no free port")


def servir_mudo(porta):
    # Accepts connections and never says a word, as a stuck server does.
    escuta = socket.socket()
    escuta.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    escuta.bind(("127.0.0.1", porta))
    escuta.listen(16)
    print("PORTA", porta, flush=True)
    abertas = []
    while True:
        conexao, _ = escuta.accept()
        abertas.append(conexao)


class Tratador:
    def __init__(self, args):
        self.args = args
        self.contador = 0
        self.trava = threading.Lock()

    async def atrasar(self):
        if self.args.atraso:
            await asyncio.sleep(self.args.atraso)

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        await self.atrasar()
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        await self.atrasar()
        if address in self.args.nao_qualificado:
            return "550 5.1.2 <%s>: Recipient address rejected: need fully-qualified address" % address
        if address in self.args.desconhecido:
            return "550 5.1.1 <%s>: Recipient address rejected: User unknown in virtual mailbox table" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        await self.atrasar()
        with self.trava:
            self.contador += 1
            base = os.path.join(self.args.pasta, "%04d" % self.contador)
        with open(base + ".eml.tmp", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".json.tmp", "w") as f:
            json.dump({
                "mail_from": envelope.mail_from,
                "rcpt_tos": envelope.rcpt_tos,
                "login": getattr(session, "lumaro_login", None),
                "tls": session.ssl is not None or server.transport.get_extra_info("ssl_object") is not None,
            }, f)
        # The test reads a message only once both files are whole.
        os.rename(base + ".json.tmp", base + ".json")
        os.rename(base + ".eml.tmp", base + ".eml")
        return "250 Message accepted for delivery"


def contexto_tls(certificado, chave):
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(certificado, chave)
    return ctx


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--pasta", required=True)
    p.add_argument("--porta", type=int, default=0)
    p.add_argument("--usuario")
    p.add_argument("--senha")
    p.add_argument("--atraso", type=float, default=0.0, help="seconds before each reply to MAIL, RCPT and DATA")
    p.add_argument("--nao-qualificado", action="append", default=[], help="recipient refused as not fully qualified")
    p.add_argument("--desconhecido", action="append", default=[], help="recipient refused as unknown")
    p.add_argument("--mudo", action="store_true", help="accept connections and never answer")
    p.add_argument("--starttls", nargs=2, metavar=("CERT", "CHAVE"))
    p.add_argument("--tls", nargs=2, metavar=("CERT", "CHAVE"), help="TLS from the first byte")
    args = p.parse_args()
    porta = args.porta or porta_livre()
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    if args.mudo:
        servir_mudo(porta)
        return

    import warnings
    warnings.simplefilter("ignore")
    from aiosmtpd.controller import Controller
    from aiosmtpd.smtp import AuthResult

    parametros = {}
    if args.usuario is not None:
        def autenticar(server, session, envelope, mechanism, auth_data):
            ok = (auth_data.login.decode("utf-8", "replace") == args.usuario
                  and auth_data.password.decode("utf-8", "replace") == args.senha)
            if ok:
                session.lumaro_login = args.usuario
            return AuthResult(success=ok, handled=False)
        parametros.update(authenticator=autenticar, auth_required=True,
                          auth_require_tls=bool(args.starttls))
    if args.starttls:
        parametros["tls_context"] = contexto_tls(*args.starttls)
    if args.tls:
        parametros["ssl_context"] = contexto_tls(*args.tls)
    controlador = Controller(Tratador(args), hostname="127.0.0.1", port=porta, **parametros)
    controlador.start()
    print("PORTA", porta, flush=True)
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    main()
