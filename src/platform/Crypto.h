#pragma once

#include <QByteArray>

#include <exception>
#include <memory>
#include <string>

// A cipher, digest or random-source call that did not succeed. code() is OpenSSL's error code
// (0 when OpenSSL left none); what() names the step that failed.
class CryptoError : public std::exception
{
public:
    enum class Operation { digest, random, encrypt, decrypt, badInput };

    CryptoError(Operation operation, unsigned long code, std::string text);
    Operation operation() const { return m_operation; }
    unsigned long code() const { return m_code; }
    const char *what() const noexcept override { return m_text.c_str(); }

private:
    Operation m_operation;
    unsigned long m_code;
    std::string m_text;
};

// The few primitives the app needs, over OpenSSL's EVP interface. Every call checks OpenSSL's
// return codes and throws CryptoError instead of returning partial output.
class Crypto
{
public:
    static constexpr int aesKeyLength = 32;
    static constexpr int aesBlockLength = 16;

    // 32-byte SHA-256 digest.
    static QByteArray sha256(const QByteArray &data);

    // `count` bytes from the secure random source.
    static QByteArray randomBytes(int count);

    // MD5 of bytes given piece by piece, as they pass, without holding them: what an object store's etag is
    // for a single upload. It tells whether the store holds the bytes sent; it protects nothing.
    class Md5
    {
    public:
        Md5();
        ~Md5();
        Md5(const Md5 &) = delete;
        Md5 &operator=(const Md5 &) = delete;

        void add(const char *data, qsizetype size);
        void add(const QByteArray &data) { add(data.constData(), data.size()); }
        // The digest of every byte added so far, in lower-case hex; more may be added afterwards.
        QByteArray hex() const;
        qint64 bytes() const { return m_bytes; }

    private:
        struct Context;
        std::unique_ptr<Context> m_context;
        qint64 m_bytes = 0;
    };

    // AES-256-CBC with PKCS#7 padding. The key must be 32 bytes and the IV 16 bytes.
    static QByteArray aes256CbcEncrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &plaintext);
    // Fails (typically with a padding error) when the key is wrong or the data is damaged.
    static QByteArray aes256CbcDecrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &ciphertext);
};
