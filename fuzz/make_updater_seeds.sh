#!/usr/bin/env bash
# Writes the hand-made seeds of the updater's fuzz targets (fuzz/corpus/<target>/seed-*) and
# the public key the signature targets verify with (fuzz/seed_signing_key.hpp). Signatures
# come from the real minisign command with a key pair made here; its secret half lives in a
# temporary folder and is deleted on exit, so only public keys and signatures are kept.
# Running it again makes a new key pair, and with it new signatures and a new header.
#
#   fuzz/make_updater_seeds.sh        (needs minisign and python3)
set -euo pipefail
cd "$(dirname "$0")"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

minisign -G -W -p "$work/seed.pub" -s "$work/seed.key" >/dev/null
key_base64=$(base64 -w0 <"$work/seed.pub")
cat >seed_signing_key.hpp <<EOF
#pragma once

// The public half of the key pair that signed the updater targets' seeds (made by
// fuzz/make_updater_seeds.sh, whose secret half was deleted right after signing): the Base64
// of the public-key file's text, as the program's configuration carries its own key.

#include <string_view>

namespace keyvane::fuzz {

inline constexpr std::string_view kSeedPublicKey =
    "$key_base64";

}  // namespace keyvane::fuzz
EOF

# Downloads to sign: text, nothing at all, and binary bytes with NULs in them.
printf 'Keyvane 0.2.0 for linux-x86_64\n' >"$work/text.bin"
: >"$work/empty.bin"
printf '\x7fELF\x02\x01\x01\x00\x00\x00PK\x03\x04\xff\xfe\x00\x01' >"$work/binary.bin"
for message in text empty binary; do
  # -l: the signature of the file itself ("Ed"); -H: of its BLAKE2b-512 hash ("ED").
  minisign -S -l -s "$work/seed.key" -m "$work/$message.bin" -x "$work/$message.legacy.sig" \
    -t "legacy $message" >/dev/null
  minisign -S -H -s "$work/seed.key" -m "$work/$message.bin" -x "$work/$message.hashed.sig" \
    -t "hashed $message, timestamp:1709290000" >/dev/null
done
# A second key pair: its signature is refused for its key ID.
minisign -G -W -p "$work/other.pub" -s "$work/other.key" >/dev/null
minisign -S -s "$work/other.key" -m "$work/text.bin" -x "$work/text.other.sig" >/dev/null

python3 - "$work" <<'EOF'
import base64, io, json, os, sys, warnings, zipfile

warnings.simplefilter("ignore")  # a duplicate entry name is one of the seeds

work = sys.argv[1]
read = lambda name: open(os.path.join(work, name), 'rb').read()


def seeds(target, items):
    folder = os.path.join('corpus', target)
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        if name.startswith('seed-'):
            os.remove(os.path.join(folder, name))
    for name, data in items.items():
        with open(os.path.join(folder, 'seed-' + name), 'wb') as out:
            out.write(data if isinstance(data, bytes) else data.encode())


b64 = lambda data: base64.b64encode(data).decode()

# minisign_texts: a mode byte, then 0 a public-key file, 1 a signature file, 2 a signature
# file, NUL and the signed bytes, 3 the Base64 of a signature file, NUL and the signed bytes.
minisign = {'key': b'\0' + read('seed.pub'),
            'key-crlf': b'\0' + read('seed.pub').replace(b'\n', b'\r\n'),
            'key-other': b'\0' + read('other.pub'),
            'key-no-comment': b'\0' + read('seed.pub').split(b'\n', 1)[1],
            'base64-padded': b'\3TWE=',
            'base64-unpadded': b'\3TWE',
            'base64-stray-bits': b'\3TWF',
            'base64-bad-padding': b'\3TWE==',
            'not-text': b'\3//4='}
for message in ('text', 'empty', 'binary'):
    for kind in ('legacy', 'hashed'):
        sig = read(f'{message}.{kind}.sig')
        minisign[f'sig-{message}-{kind}'] = b'\1' + sig
        minisign[f'verify-{message}-{kind}'] = b'\2' + sig + b'\0' + read(f'{message}.bin')
        minisign[f'verify-base64-{message}-{kind}'] = (
            b'\3' + b64(sig).encode() + b'\0' + read(f'{message}.bin'))
minisign['verify-other-key'] = b'\2' + read('text.other.sig') + b'\0' + read('text.bin')
seeds('minisign_texts', minisign)

# update_manifests: the endpoint's body.
def entry(name, message='text', kind='hashed'):
    return {'url': f'https://dl.example/0.2.0/{name}',
            'signature': b64(read(f'{message}.{kind}.sig'))}

manifests = {
    'platforms': {'version': '0.2.0', 'notes': 'Line one\nLine <b>two</b>',
                  'pub_date': '2024-03-01T12:30:00.250+09:00',
                  'platforms': {'linux-x86_64-appimage': entry('Keyvane.AppImage'),
                                'linux-x86_64': entry('Keyvane.zip', 'binary', 'legacy'),
                                'windows-x86_64-nsis': entry('Keyvane-setup.exe', 'empty')}},
    'everywhere': dict(version='v1.0.0-rc.1+build.7', pub_date='2024-02-29T23:59:60Z',
                       **entry('Keyvane.AppImage', 'text', 'legacy')),
    'name': dict(name='0.3.0', notes=None, **entry('Keyvane.AppImage')),
    'fallback-key': {'version': '0.2.0', 'platforms': {'linux-x86_64': entry('a')}},
    'other-platforms': {'version': '0.0.1', 'platforms': {'darwin-aarch64': entry('a')}},
    'http-download': {'version': '0.2.0', 'url': 'http://dl.example/a', 'signature': 'c2ln'},
    'entry-not-object': {'version': '0.2.0', 'platforms': {'linux-x86_64-appimage': [1]}},
    'pub-date-lower-case': {'version': '2.0.0', 'pub_date': '2024-03-01t12:30:00.5-00:30',
                            'url': 'HTTPS://dl.example/a', 'signature': ''},
    'version-number': {'version': 2, 'url': 'https://dl.example/a', 'signature': 'c2ln'},
}
items = {name: json.dumps(body, indent=1) for name, body in manifests.items()}
items['not-object'] = '[1, 2]'
items['not-json'] = '<html>'
items['number-overflow'] = '{"version": "0.2.0", "size": 1e999}'
items['nested'] = ('{"version":"0.2.0","url":"https://a","signature":"","extra":'
                   + '[' * 70 + ']' * 70 + '}')
seeds('update_manifests', items)

# semantic_versions: up to three versions, one a line.
seeds('semantic_versions', {
    'release': '0.1.1\n0.2.0\n1.0.0',
    'pre-release': '1.0.0-alpha\n1.0.0-alpha.1\n1.0.0-alpha.beta',
    'pre-release-numbers': '1.0.0-beta.2\n1.0.0-beta.11\n1.0.0-rc.1',
    'build': '1.0.0+001\n1.0.0+1\n1.0.0+build.1',
    'leading-v': 'vv2.0.0-x.7.z.92+exp.sha.5114f85\nv2.0.0\n2.0.0-0',
    'largest': '18446744073709551615.0.0\n18446744073709551616.0.0\n01.2.3',
    'broken': '1.2\n1.2.3-\n1.2.3-01',
})

# zip_entry_names: one name.
seeds('zip_entry_names', {
    'file': 'Keyvane-0.2.0-x86_64.AppImage',
    'folder': 'docs/',
    'nested': 'docs/notes/readme.txt',
    'parent': 'a/../../evil',
    'absolute': '/tmp/evil',
    'backslash': '..\\evil',
    'drive': 'C:evil',
    'dot': './a',
    'double-slash': 'a//b',
})

# zip_archives: whole archives.
def archive(entries, method=zipfile.ZIP_DEFLATED):
    out = io.BytesIO()
    with zipfile.ZipFile(out, 'w', method) as z:
        for name, data, *attributes in entries:
            info = zipfile.ZipInfo(name, date_time=(2024, 3, 1, 12, 30, 0))
            info.compress_type = method
            if attributes:
                info.create_system = 3
                info.external_attr = attributes[0] << 16
            z.writestr(info, data)
    return out.getvalue()

image = b'\x7fELF' + b'payload ' * 8
seeds('zip_archives', {
    'appimage': archive([('docs/', b''), ('docs/notes.txt', b"What's new"),
                         ('Keyvane-0.2.0-x86_64.AppImage', image), ('empty.txt', b'')]),
    'stored': archive([('Keyvane.AppImage', image)], zipfile.ZIP_STORED),
    'bzip2': archive([('Keyvane.AppImage', image)], zipfile.ZIP_BZIP2),
    'lzma': archive([('Keyvane.AppImage', image)], zipfile.ZIP_LZMA),
    'empty': archive([]),
    'parent': archive([('../evil.AppImage', image)]),
    'absolute': archive([('/tmp/evil', image)]),
    'link': archive([('Keyvane.AppImage', b'/etc/passwd', 0o120777)]),
    'no-folder-entry': archive([('bin/Keyvane.AppImage', image)]),
    'twice': archive([('a', b'one'), ('a', b'two')]),
})
EOF
echo "seeds written; public key in fuzz/seed_signing_key.hpp"
