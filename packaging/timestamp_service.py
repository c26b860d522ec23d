"""A throwaway RFC 3161 time-stamping service on 127.0.0.1 for the signing test: makes its own
certificate (TSA.pem in FOLDER, the one a time stamp must lead to), answers each request with
`openssl ts -reply`, and prints its port once it listens. Runs until stopped.

usage: timestamp_service.py FOLDER"""

import http.server
import subprocess
import sys
from pathlib import Path

CONFIG = """[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = {folder}/serial
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
ess_cert_id_alg = sha256
accuracy = secs:1
"""


def main(folder):
    folder = Path(folder).resolve()
    (folder / "serial").write_text("01\n")
    (folder / "tsa.cnf").write_text(CONFIG.format(folder=folder))
    # A time-stamping certificate must say so, critically, and nothing else.
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=Corvane time-stamping test",
                    "-addext", "extendedKeyUsage=critical,timeStamping",
                    "-keyout", folder / "tsa-key.pem", "-out", folder / "TSA.pem"],
                   check=True, capture_output=True)

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            query = folder / "query.tsq"
            query.write_bytes(self.rfile.read(int(self.headers["Content-Length"])))
            reply = subprocess.run(["openssl", "ts", "-reply", "-config", folder / "tsa.cnf",
                                    "-queryfile", query, "-signer", folder / "TSA.pem",
                                    "-inkey", folder / "tsa-key.pem"], capture_output=True)
            if reply.returncode != 0:
                self.send_error(500, reply.stderr.decode(errors="replace"))
                return
            self.send_response(200)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(reply.stdout)))
            self.end_headers()
            self.wfile.write(reply.stdout)

        def log_message(self, *args):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
