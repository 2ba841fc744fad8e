/*
 * Verifies a downloaded release against a detached Ed25519 signature. The signature text holds
 * three space-separated words: "ed25519", a 16-hex-digit key id, and a base64 signature of 64
 * bytes. check picks the trusted key whose id matches and verifies the signature over a message
 * built from a fixed prefix, the file's name and its SHA-512. An empty result means the file is
 * accepted; anything else is a sentence for the player.
 */
#include "update/ReleaseSignature.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <openssl/evp.h>

#include <memory>

namespace ReleaseSignature {

namespace {

// Sizes of raw Ed25519 public keys and signatures.
constexpr qsizetype kKeyBytes = 32;
constexpr qsizetype kSignatureBytes = 64;

QByteArray message(const QString &name, const QByteArray &sha512)
{
    // Puts a versioned prefix before the name and the hash, so one signature covers both.
    return QByteArrayLiteral("brumo-release-v1\n") + name.toUtf8() + '\n' + sha512;
}

bool verified(const QByteArray &publicKey, const QByteArray &signature, const QByteArray &text)
{
    // Both handles are freed on every return.
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
            reinterpret_cast<const unsigned char *>(publicKey.constData()),
            std::size_t(publicKey.size())),
        &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(
        EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 takes no separate digest, hence the null digest and the one-shot EVP_DigestVerify.
    if (!key || !context
        || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(),
               reinterpret_cast<const unsigned char *>(signature.constData()),
               std::size_t(signature.size()),
               reinterpret_cast<const unsigned char *>(text.constData()), std::size_t(text.size()))
        == 1;
}

} // namespace

QList<QByteArray> makerKeys()
{
    // tools/sign-release --public prints a key's id and this form of it.
    return { QByteArray::fromBase64("BLnYHaWXrS4wNsh9RAbpZ2LYr2KB0EgFk99NJnLVOJk=") };
}

QByteArray keyId(const QByteArray &publicKey)
{
    // The first 8 bytes of SHA-256 as lowercase hex: 16 characters, the form keyIdForm expects.
    return QCryptographicHash::hash(publicKey, QCryptographicHash::Sha256).left(8).toHex();
}

QString check(const QByteArray &signatureText, const QString &name, const QByteArray &sha512,
    const QList<QByteArray> &trustedKeys)
{
    const QList<QByteArray> words = signatureText.trimmed().split(' ');
    // Text of only whitespace counts as empty.
    if (signatureText.trimmed().isEmpty())
        return QStringLiteral("the signature of %1 is empty").arg(name);
    static const QRegularExpression keyIdForm(QStringLiteral("^[0-9a-f]{16}$"));
    // Accepts, for example, "ed25519 0123456789abcdef " followed by the base64 signature.
    if (words.size() != 3 || words.at(0) != "ed25519"
        || !keyIdForm.match(QString::fromLatin1(words.at(1))).hasMatch())
        return QStringLiteral("the signature of %1 is not in a form the editor reads").arg(name);
    const auto decoded = QByteArray::fromBase64Encoding(
        words.at(2), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != kSignatureBytes)
        return QStringLiteral("the signature of %1 is not in a form the editor reads").arg(name);
    // Keys of the wrong size are skipped. The first key whose id matches decides alone; a failed
    // check does not try another key with the same id.
    for (const QByteArray &key : trustedKeys) {
        if (key.size() != kKeyBytes || keyId(key) != words.at(1))
            continue;
        if (verified(key, decoded.decoded, message(name, sha512)))
            return {};
        return QStringLiteral("the signature does not match %1: it is not the file the maker "
                              "signed")
            .arg(name);
    }
    return QStringLiteral("%1 is signed with a key the editor does not trust (%2)")
        .arg(name, QString::fromLatin1(words.at(1)));
}

} // namespace ReleaseSignature
