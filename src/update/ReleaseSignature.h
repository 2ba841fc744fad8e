#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Detached Ed25519 signatures of the files the editor downloads to run or install, made offline
// with the maker's key by tools/sign-release. The signed message is "brumo-release-v1", a line
// feed, the file's name on the server, a line feed and the file's SHA-512 digest, so that a
// signature holds for one file under one name. The signature file (NAME.sig beside the file) is
// one line: "ed25519 KEYID SIGNATURE", KEYID the first 8 bytes of the SHA-256 digest of the
// public key in hexadecimal, SIGNATURE the 64 bytes in base64.
namespace ReleaseSignature {

// The signature file's longest sensible length: one short line.
inline constexpr qint64 kMaxSignatureBytes = 1024;

// The maker's public keys (32 bytes each) the editor trusts: the current one, and during a
// change of keys the next one too.
QList<QByteArray> makerKeys();

// The id the signature file names a key by.
QByteArray keyId(const QByteArray &publicKey);

// Empty when signatureText is a good signature of the file by one of the trusted keys, else
// why not ("no signature", "signed with a key the editor does not trust", ...).
QString check(const QByteArray &signatureText, const QString &name, const QByteArray &sha512,
    const QList<QByteArray> &trustedKeys);

} // namespace ReleaseSignature
