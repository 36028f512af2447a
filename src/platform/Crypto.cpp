/*
 * Hashes with SHA-256 and MD5, draws random bytes and does AES-256-CBC through libcrypto's EVP
 * calls, reached through a table of function pointers. Every operation first asks openSSL() for
 * that table, which is filled on the first request and shared by the whole process from then on. A
 * call that does not succeed goes through fail(), which turns OpenSSL's error queue into a thrown
 * CryptoError, so callers get a full result or an exception. Md5 is the one piece with state: it
 * keeps a digest context between add() calls and can be read at any point.
 */
#include "platform/Crypto.h"

#include <QLibrary>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>
#include <mutex>

CryptoError::CryptoError(Operation operation, unsigned long code, std::string text)
    : m_operation(operation), m_code(code), m_text(std::move(text))
{
}

namespace {

// OpenSSL is opened on first use rather than linked: a start-up that shows no encrypted data (the first
// screen, before any request) does not pay for loading and relocating it. The declarations still come from
// its headers, so every call keeps its checked signature.
#define LARKSPAN_OPENSSL_FUNCTIONS(X)                                                                             \
    X(ERR_peek_last_error) X(ERR_error_string_n) X(ERR_clear_error) X(EVP_CIPHER_CTX_new) X(EVP_CIPHER_CTX_free)  \
    X(EVP_CipherInit_ex2) X(EVP_aes_256_cbc) X(EVP_CIPHER_CTX_set_padding) X(EVP_CipherUpdate)                   \
    X(EVP_CipherFinal_ex) X(EVP_Digest) X(EVP_sha256) X(RAND_bytes) X(EVP_MD_CTX_new) X(EVP_MD_CTX_free)       \
    X(EVP_MD_CTX_copy_ex) X(EVP_DigestInit_ex) X(EVP_DigestUpdate) X(EVP_DigestFinal_ex) X(EVP_md5)

// One pointer per listed function, each named like the function it stands for, so a call reads as
// it would against the linked library.
struct OpenSSL
{
// The leading :: picks the header's function, not the field of the same name being declared.
#define LARKSPAN_DECLARE(name) decltype(&::name) name = nullptr;
    LARKSPAN_OPENSSL_FUNCTIONS(LARKSPAN_DECLARE)
#undef LARKSPAN_DECLARE
    bool loaded = false;
};

const OpenSSL &openSSL(CryptoError::Operation operation)
{
    static OpenSSL library;
    static std::once_flag once;
    // Runs once, whatever the outcome: if loading fails, later calls throw too, with no second
    // try.
    std::call_once(once, [] {
        // Kept loaded for the life of the process.
        QLibrary crypto(QStringLiteral("crypto"), 3);
        if (!crypto.load())
            return;
        // Filled aside and copied over only when every symbol resolved, so a library lacking one
        // of them leaves the shared table unloaded, not half usable.
        OpenSSL l;
        bool complete = true;
#define LARKSPAN_RESOLVE(name)                                                                                    \
    l.name = reinterpret_cast<decltype(l.name)>(crypto.resolve(#name));                                           \
    complete = complete && l.name;
        LARKSPAN_OPENSSL_FUNCTIONS(LARKSPAN_RESOLVE)
#undef LARKSPAN_RESOLVE
        l.loaded = complete;
        if (complete)
            library = l;
    });
    if (!library.loaded)
        throw CryptoError(operation, 0, "the OpenSSL library (libcrypto.so.3) could not be loaded");
    return library;
}

// Must be called on the thread where the step failed, before other OpenSSL calls, because the
// error queue belongs to the thread. With an empty queue the code is 0 and the text is the step's
// name alone.
[[noreturn]] void fail(const OpenSSL &ssl, CryptoError::Operation operation, const char *step)
{
    const unsigned long code = ssl.ERR_peek_last_error();
    std::string text = step;
    if (code != 0) {
        char buffer[256] = {};
        ssl.ERR_error_string_n(code, buffer, sizeof buffer);
        text += ": ";
        text += buffer;
    }
    // Emptied so that a later failure on this thread does not report this one's code.
    ssl.ERR_clear_error();
    throw CryptoError(operation, code, text);
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

QByteArray aes256Cbc(bool encrypt, const QByteArray &key, const QByteArray &iv, const QByteArray &input)
{
    const auto operation = encrypt ? CryptoError::Operation::encrypt : CryptoError::Operation::decrypt;
    // OpenSSL gets bare pointers without lengths here, so a shorter key or IV would be read past
    // its end.
    if (key.size() != Crypto::aesKeyLength || iv.size() != Crypto::aesBlockLength)
        throw CryptoError(CryptoError::Operation::badInput, 0, "AES-256-CBC needs a 32-byte key and a 16-byte IV");
    // EVP lengths are int, and padding can add up to a block: the sum must still fit.
    if (input.size() > INT_MAX - Crypto::aesBlockLength)
        throw CryptoError(CryptoError::Operation::badInput, 0, "input too large");

    // Asked for after the argument checks, so bad input is reported as such even where the library
    // cannot load.
    const OpenSSL &ssl = openSSL(operation);
    CipherContext context(ssl.EVP_CIPHER_CTX_new(), ssl.EVP_CIPHER_CTX_free);
    if (!context)
        fail(ssl, operation, "EVP_CIPHER_CTX_new");
    if (ssl.EVP_CipherInit_ex2(context.get(), ssl.EVP_aes_256_cbc(),
                               reinterpret_cast<const unsigned char *>(key.constData()),
                               reinterpret_cast<const unsigned char *>(iv.constData()), encrypt ? 1 : 0, nullptr)
        != 1)
        fail(ssl, operation, "EVP_CipherInit_ex2");
    // Padding always adds 1 to 16 bytes when encrypting: 20 bytes become 32, 32 become 48, and
    // empty input becomes 16.
    if (ssl.EVP_CIPHER_CTX_set_padding(context.get(), 1) != 1)
        fail(ssl, operation, "EVP_CIPHER_CTX_set_padding");

    // Update and final together write at most the input plus one block. Encrypting 5 bytes
    // reserves 21; update writes 0, final 16, and the resize leaves 16.
    QByteArray output(input.size() + Crypto::aesBlockLength, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(output.data());
    int written = 0;
    if (ssl.EVP_CipherUpdate(context.get(), out, &written,
                             reinterpret_cast<const unsigned char *>(input.constData()), int(input.size()))
        != 1)
        fail(ssl, operation, "EVP_CipherUpdate");
    int finalWritten = 0;
    // When decrypting, a length that is no multiple of the block or malformed padding shows only
    // here; the throw discards what update already wrote.
    if (ssl.EVP_CipherFinal_ex(context.get(), out + written, &finalWritten) != 1)
        fail(ssl, operation, "EVP_CipherFinal_ex");
    output.resize(written + finalWritten);
    return output;
}

} // namespace

QByteArray Crypto::sha256(const QByteArray &data)
{
    const OpenSSL &ssl = openSSL(CryptoError::Operation::digest);
    QByteArray digest(32, Qt::Uninitialized);
    unsigned int length = 0;
    if (ssl.EVP_Digest(data.constData(), size_t(data.size()), reinterpret_cast<unsigned char *>(digest.data()),
                       &length, ssl.EVP_sha256(), nullptr)
            != 1
        || length != 32)
        fail(ssl, CryptoError::Operation::digest, "EVP_Digest");
    return digest;
}

QByteArray Crypto::randomBytes(int count)
{
    if (count < 0)
        throw CryptoError(CryptoError::Operation::badInput, 0, "negative byte count");
    const OpenSSL &ssl = openSSL(CryptoError::Operation::random);
    QByteArray bytes(count, Qt::Uninitialized);
    // A count of 0 returns an empty array without asking the generator.
    if (count > 0 && ssl.RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1)
        fail(ssl, CryptoError::Operation::random, "RAND_bytes");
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

struct Crypto::Md5::Context
{
    // Stays valid because the table is a static of openSSL().
    const OpenSSL &ssl;
    EVP_MD_CTX *context;
};

Crypto::Md5::Md5()
{
    const OpenSSL &ssl = openSSL(CryptoError::Operation::digest);
    EVP_MD_CTX *context = ssl.EVP_MD_CTX_new();
    if (!context)
        fail(ssl, CryptoError::Operation::digest, "EVP_MD_CTX_new");
    if (ssl.EVP_DigestInit_ex(context, ssl.EVP_md5(), nullptr) != 1) {
        // Freed by hand: m_context does not hold it yet, and the destructor does not run when a
        // constructor throws.
        ssl.EVP_MD_CTX_free(context);
        fail(ssl, CryptoError::Operation::digest, "EVP_DigestInit_ex");
    }
    m_context.reset(new Context{ssl, context});
}

Crypto::Md5::~Md5()
{
    // Context holds a raw pointer, so deleting it alone would leak the digest context.
    if (m_context)
        m_context->ssl.EVP_MD_CTX_free(m_context->context);
}

void Crypto::Md5::add(const char *data, qsizetype size)
{
    if (size <= 0)
        return;
    if (m_context->ssl.EVP_DigestUpdate(m_context->context, data, size_t(size)) != 1)
        fail(m_context->ssl, CryptoError::Operation::digest, "EVP_DigestUpdate");
    // Counted only once the digest has taken the bytes.
    m_bytes += size;
}

QByteArray Crypto::Md5::hex() const
{
    // Finished on a copy, so the running digest goes on.
    const OpenSSL &ssl = m_context->ssl;
    // Freed on every way out, including when fail() throws.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> copy(ssl.EVP_MD_CTX_new(), ssl.EVP_MD_CTX_free);
    if (!copy || ssl.EVP_MD_CTX_copy_ex(copy.get(), m_context->context) != 1)
        fail(ssl, CryptoError::Operation::digest, "EVP_MD_CTX_copy_ex");
    QByteArray digest(16, Qt::Uninitialized);
    unsigned int length = 0;
    if (ssl.EVP_DigestFinal_ex(copy.get(), reinterpret_cast<unsigned char *>(digest.data()), &length) != 1 ||
        length != 16)
        fail(ssl, CryptoError::Operation::digest, "EVP_DigestFinal_ex");
    return digest.toHex();
}
