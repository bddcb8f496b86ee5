#!/usr/bin/python3
"""Reads a received message with Python's own e-mail parser and prints what the tests check, as JSON.

An oracle independent of the program: the tree of parts, the decoded headers, each text part
decoded, each attachment's bytes (base64) and any defect the parser found.
"""
import base64
import email
import json
import sys
from email import policy


def main():
    with open(sys.argv[1], "rb") as f:
        cru = f.read()
    msg = email.message_from_bytes(cru, policy=policy.default)
    arvore, textos, anexos, defeitos = [], {}, [], []
    for parte in msg.walk():
        arvore.append(parte.get_content_type())
        defeitos += [type(d).__name__ for d in parte.defects]
        if parte.is_multipart():
            continue
        if parte.get_content_disposition() == "attachment":
            anexos.append({
                "nome": parte.get_filename(),
                "tipo": parte.get_content_type(),
                "codificacao": parte.get("Content-Transfer-Encoding", ""),
                "dados": base64.b64encode(parte.get_payload(decode=True)).decode(),
            })
        elif parte.get_content_maintype() == "text":
            textos[parte.get_content_subtype()] = {
                "texto": parte.get_content(),
                "charset": parte.get_content_charset(),
                "codificacao": parte.get("Content-Transfer-Encoding", ""),
                "disposicao": parte.get_content_disposition(),
            }
    cabecalhos = {}
    for nome in ("Subject", "From", "Sender", "To", "Disposition-Notification-To", "Date", "Message-ID", "Content-Type"):
        valor = msg.get(nome)
        cabecalhos[nome] = None if valor is None else str(valor)
    data = msg.get("Date")
    print(json.dumps({
        "arvore": arvore,
        "cabecalhos": cabecalhos,
        "cabecalhos_crus": cru.split(b"\r\n\r\n")[0].split(b"\n\n")[0].decode("latin-1"),
        "data_valida": bool(data) and getattr(data, "datetime", None) is not None,
        "textos": textos,
        "anexos": anexos,
        "defeitos": defeitos,
    }))


if __name__ == "__main__":
    main()
