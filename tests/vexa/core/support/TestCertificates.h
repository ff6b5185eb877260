// A certificate authority made for one test run and a server certificate it signed, as PEM texts.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <string>

// Makes two P-256 keys, a self-signed authority certificate and a server certificate signed by
// that authority, all inside the constructor. The results are kept only as PEM texts; the OpenSSL
// objects are freed when the constructor returns. A client that should accept the server needs
// caPem among its trusted certificates, while the server loads the other two texts. A bad
// extension, a failed signature or a failed PEM write throws.
class TestCertificates
{
public:
    // subjectAltName is an OpenSSL list such as "DNS:localhost,IP:127.0.0.1".
    explicit TestCertificates(const std::string& subjectAltName)
    {
        Key caKey(EVP_EC_gen("P-256"), EVP_PKEY_free);
        // With no issuer, build() uses the certificate's own name as the issuer name, and its own
        // key signs it.
        Certificate ca = build("Quennix Test Authority", caKey.get(), nullptr, caKey.get(),
                               {{NID_basic_constraints, "critical,CA:TRUE"}, {NID_key_usage, "critical,keyCertSign"}});
        Key serverKey(EVP_EC_gen("P-256"), EVP_PKEY_free);
        Certificate server = build("Quennix Test Base Station", serverKey.get(), ca.get(), caKey.get(),
                                   {{NID_basic_constraints, "critical,CA:FALSE"},
                                    {NID_ext_key_usage, "serverAuth"},
                                    {NID_subject_alt_name, subjectAltName}});
        caPem = pem([&](BIO* out) { return PEM_write_bio_X509(out, ca.get()); });
        serverCertificatePem = pem([&](BIO* out) { return PEM_write_bio_X509(out, server.get()); });
        // No cipher is given, so the key is written unencrypted and loads without a passphrase.
        serverKeyPem =
            pem([&](BIO* out)
                { return PEM_write_bio_PrivateKey(out, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr); });
    }

    std::string caPem;
    std::string serverCertificatePem;
    std::string serverKeyPem;

private:
    using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
    using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;
    struct Extension
    {
        int nid;
        std::string value;
    };

    static Certificate build(const std::string& commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
                             std::initializer_list<Extension> extensions)
    {
        // Shared by all objects in the process and raised before use: the first certificate gets
        // 2, the next 3. Serials thus differ even though the issuer name is the same each time.
        static long serial = 1;
        Certificate certificate(X509_new(), X509_free);
        X509* x = certificate.get();
        // The version field counts from zero, so 2 means X.509 v3, which extensions require.
        X509_set_version(x, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x), ++serial);
        // Validity starts an hour in the past, which tolerates a slightly slow clock, and ends a
        // day from now.
        X509_gmtime_adj(X509_getm_notBefore(x), -3600);
        X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
        X509_set_pubkey(x, key);
        X509_NAME* name = X509_get_subject_name(x);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                                   -1, -1, 0);
        // Must equal the authority's subject name, or a client cannot link the server certificate
        // to it.
        X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
        X509V3_CTX context;
        X509V3_set_ctx(&context, issuer ? issuer : x, x, nullptr, nullptr, 0);
        for (const auto& extension : extensions)
        {
            X509_EXTENSION* made = X509V3_EXT_conf_nid(nullptr, &context, extension.nid, extension.value.c_str());
            if (!made)
                throw std::runtime_error("bad certificate extension " + extension.value);
            // X509_add_ext stores a copy, so the extension made here still has to be freed.
            X509_add_ext(x, made, -1);
            X509_EXTENSION_free(made);
        }
        // Signing comes last because the signature covers all the fields set above.
        if (!X509_sign(x, issuerKey, EVP_sha256()))
            throw std::runtime_error("signing the test certificate failed");
        return certificate;
    }

    template <class Write> static std::string pem(Write write)
    {
        std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
        if (!write(out.get()))
            throw std::runtime_error("writing PEM failed");
        // data will point into the BIO's own memory, so the text is copied out before the BIO is
        // freed.
        char* data = nullptr;
        const long size = BIO_get_mem_data(out.get(), &data);
        return std::string(data, static_cast<std::size_t>(size));
    }
};
