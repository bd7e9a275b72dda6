#!/bin/sh
# Makes throw-away TLS material for tests in DIR:
#   ca.pem                        a certificate authority that the tests trust
#   server.pem, server-key.pem    a server certificate for 127.0.0.1 and localhost signed by it
#   rogue-ca.pem                  a second authority that nobody trusts
#   rogue-server.pem, rogue-server-key.pem   the same names, signed by the rogue authority
#   wrong-host.pem, wrong-host-key.pem       signed by the trusted authority, for another name only
# Usage: make_test_ca.sh DIR
set -eu
dir=${1:?usage: make_test_ca.sh DIR}
mkdir -p "$dir"
cd "$dir"

make_ca() { # name subject
  openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 \
    -subj "/CN=$2" -keyout "$1-key.pem" -out "$1.pem" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

make_server() { # name ca subject-alt-names
  openssl req -newkey rsa:2048 -nodes -sha256 -subj "/CN=kelvo test server" \
    -keyout "$1-key.pem" -out "$1.csr" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$3" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2-key.pem" -CAcreateserial \
    -days 2 -sha256 -extfile "$1.ext" -out "$1.pem" 2>/dev/null
  rm -f "$1.csr" "$1.ext"
}

make_ca ca "kelvo test CA"
make_ca rogue-ca "kelvo rogue CA"
make_server server ca "IP:127.0.0.1,DNS:localhost"
make_server rogue-server rogue-ca "IP:127.0.0.1,DNS:localhost"
make_server wrong-host ca "DNS:elsewhere.invalid"
