#include "platform/Crypto.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

CryptoError::CryptoError(Operation operation, unsigned long code, std::string text)
    : m_operation(operation), m_code(code), m_text(std::move(text))
{
}

namespace {

[[noreturn]] void fail(CryptoError::Operation operation, const char *step)
{
    const unsigned long code = ERR_peek_last_error();
    std::string text = step;
    if (code != 0) {
        char buffer[256] = {};
        ERR_error_string_n(code, buffer, sizeof buffer);
        text += ": ";
        text += buffer;
    }
    ERR_clear_error();
    throw CryptoError(operation, code, text);
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

QByteArray aes256Cbc(bool encrypt, const QByteArray &key, const QByteArray &iv, const QByteArray &input)
{
    const auto operation = encrypt ? CryptoError::Operation::encrypt : CryptoError::Operation::decrypt;
    if (key.size() != Crypto::aesKeyLength || iv.size() != Crypto::aesBlockLength)
        throw CryptoError(CryptoError::Operation::badInput, 0, "AES-256-CBC needs a 32-byte key and a 16-byte IV");
    if (input.size() > INT_MAX - Crypto::aesBlockLength)
        throw CryptoError(CryptoError::Operation::badInput, 0, "input too large");

    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context)
        fail(operation, "EVP_CIPHER_CTX_new");
    if (EVP_CipherInit_ex2(context.get(), EVP_aes_256_cbc(), reinterpret_cast<const unsigned char *>(key.constData()),
                           reinterpret_cast<const unsigned char *>(iv.constData()), encrypt ? 1 : 0, nullptr)
        != 1)
        fail(operation, "EVP_CipherInit_ex2");
    if (EVP_CIPHER_CTX_set_padding(context.get(), 1) != 1)
        fail(operation, "EVP_CIPHER_CTX_set_padding");

    QByteArray output(input.size() + Crypto::aesBlockLength, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(output.data());
    int written = 0;
    if (EVP_CipherUpdate(context.get(), out, &written, reinterpret_cast<const unsigned char *>(input.constData()),
                         int(input.size()))
        != 1)
        fail(operation, "EVP_CipherUpdate");
    int finalWritten = 0;
    if (EVP_CipherFinal_ex(context.get(), out + written, &finalWritten) != 1)
        fail(operation, "EVP_CipherFinal_ex");
    output.resize(written + finalWritten);
    return output;
}

} // namespace

QByteArray Crypto::sha256(const QByteArray &data)
{
    QByteArray digest(32, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_Digest(data.constData(), size_t(data.size()), reinterpret_cast<unsigned char *>(digest.data()), &length,
                   EVP_sha256(), nullptr)
            != 1
        || length != 32)
        fail(CryptoError::Operation::digest, "EVP_Digest");
    return digest;
}

QByteArray Crypto::randomBytes(int count)
{
    if (count < 0)
        throw CryptoError(CryptoError::Operation::badInput, 0, "negative byte count");
    QByteArray bytes(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1)
        fail(CryptoError::Operation::random, "RAND_bytes");
    return bytes;
}

QByteArray Crypto::aes256CbcEncrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &plaintext)
{
    return aes256Cbc(true, key, iv, plaintext);
}

QByteArray Crypto::aes256CbcDecrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &ciphertext)
{
    return aes256Cbc(false, key, iv, ciphertext);
}
