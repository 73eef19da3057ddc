#!/bin/bash
# Builds a SoftHSM token with a small test PKI in DIR (which must be empty or
# missing): DIR/softhsm2.conf, DIR/tokens/, DIR/pki/. Usage: pki_proba.sh DIR
#
# On the token "Ziri Test" (user PIN 123456, SO PIN 12345678):
#   id 01  key + holder "Ștefan Țăranu-Îonescu" <- "Ziri Intermediar Test" <- "Ziri Rădăcină Test"
#   id 02  the intermediate, id 03 the root (self-signed)
#   id 04  key + an expired certificate of the same holder
#   id 05  a second copy of the holder's certificate (same DER), no key
#   id 01  also a second object with the holder's certificate (same DER, same id)
#   id 06  key + a certificate of the same holder valid only from 2099
#   id 10  key + "Titular Lanț Lung" <- "Lanț 6" <- ... <- "Lanț 1" (ids 11..16)
#   id 20  key + "Titular Fără Rădăcină" <- "Intermediar Orfan" (id 21); its root is not on the token
set -euo pipefail
DIR=$(realpath -m "$1")
MODUL=${SOFTHSM_MODUL:-/usr/lib/softhsm/libsofthsm2.so}
mkdir -p "$DIR/tokens" "$DIR/pki"
cd "$DIR/pki"
export SOFTHSM2_CONF="$DIR/softhsm2.conf"
printf 'directories.tokendir = %s/tokens\nobjectstore.backend = file\nlog.level = ERROR\n' "$DIR" >"$SOFTHSM2_CONF"

seria=1000
ext_ca='basicConstraints=critical,CA:TRUE
keyUsage=critical,keyCertSign,cRLSign'
ext_titular='basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,nonRepudiation'

openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out ca.key 2>/dev/null
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out titular.key 2>/dev/null

radacina() {  # name subject
  openssl req -x509 -new -utf8 -key ca.key -subj "$2" -days 3650 -sha256 \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -out "$1.pem" 2>/dev/null
}
emite() {  # name subject issuer key extensions
  seria=$((seria + 1))
  openssl req -new -utf8 -key "$4" -subj "$2" -out "$1.csr" 2>/dev/null
  openssl x509 -req -in "$1.csr" -CA "$3.pem" -CAkey ca.key -set_serial "$seria" -days 730 \
    -sha256 -extfile <(printf '%s\n' "$5") -out "$1.pem" 2>/dev/null
}

radacina radacina "/CN=Ziri Rădăcină Test/O=Ziri Test/C=RO"
emite intermediar "/CN=Ziri Intermediar Test/O=Ziri Test/C=RO" radacina ca.key "$ext_ca"
emite titular "/CN=Ștefan Țăranu-Îonescu/O=Școala Gimnazială nr. 1/C=RO" intermediar titular.key "$ext_titular"

# The expired one needs dates in the past, which only `openssl ca` sets.
mkdir -p ca_noi && : >index.txt && echo 2000 >serial
cat >ca.cnf <<'CNF'
[ ca ]
default_ca = implicit
[ implicit ]
database = index.txt
new_certs_dir = ca_noi
serial = serial
default_md = sha256
policy = oricare
unique_subject = no
[ oricare ]
commonName = supplied
CNF
openssl req -new -utf8 -key titular.key -subj "/CN=Ștefan Țăranu-Îonescu/O=Școala Gimnazială nr. 1/C=RO" -out expirat.csr 2>/dev/null
openssl ca -batch -utf8 -config ca.cnf -cert intermediar.pem -keyfile ca.key -in expirat.csr \
  -startdate 20200101000000Z -enddate 20210101000000Z -notext -out expirat.pem 2>/dev/null
openssl ca -batch -utf8 -config ca.cnf -cert intermediar.pem -keyfile ca.key -in expirat.csr \
  -startdate 20990101000000Z -enddate 21000101000000Z -notext -out viitor.pem 2>/dev/null

radacina lant1 "/CN=Lanț 1/C=RO"
for i in 2 3 4 5 6; do emite "lant$i" "/CN=Lanț $i/C=RO" "lant$((i - 1))" ca.key "$ext_ca"; done
emite lant_titular "/CN=Titular Lanț Lung/C=RO" lant6 titular.key "$ext_titular"

radacina lipsa "/CN=Rădăcină Lipsă/C=RO"
emite orfan "/CN=Intermediar Orfan/C=RO" lipsa ca.key "$ext_ca"
emite orfan_titular "/CN=Titular Fără Rădăcină/C=RO" orfan titular.key "$ext_titular"

softhsm2-util --init-token --free --label "Ziri Test" --pin 123456 --so-pin 12345678 >/dev/null

cheie() {  # id label
  softhsm2-util --import titular.key --token "Ziri Test" --pin 123456 --id "$1" --label "$2" >/dev/null
}
certificat() {  # file id label
  openssl x509 -in "$1.pem" -outform DER -out "$1.der"
  pkcs11-tool --module "$MODUL" --token-label "Ziri Test" --login --pin 123456 \
    --write-object "$1.der" --type cert --id "$2" --label "$3" >/dev/null 2>&1
}

cheie 01 titular
certificat titular 01 titular
certificat intermediar 02 intermediar
certificat radacina 03 radacina
cheie 04 expirat
certificat expirat 04 expirat
certificat titular 05 copie
certificat titular 01 titular_dublu
cheie 06 viitor
certificat viitor 06 viitor
cheie 10 lant
certificat lant_titular 10 lant
for i in 1 2 3 4 5 6; do certificat "lant$i" "1$i" "lant$i"; done
cheie 20 orfan
certificat orfan_titular 20 orfan
certificat orfan 21 orfan_intermediar
