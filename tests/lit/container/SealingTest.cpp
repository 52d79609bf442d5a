// The format's hash variant, DES, and the sealing built from them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "lit/Format.h"
#include "lit/MsSha1.h"
#include "lit/Sealing.h"

namespace vellumar::lit {
namespace {

// Renders bytes as lowercase two-digit hex, so digests and ciphertexts can be compared with
// literal strings. The tests check MsSha1 digests (including split updates), known DES answers,
// zero padding of short input, and that a sealed book key unseals only with the same meta and
// source. They also check GUID packing and formatting, and that encoded integers round-trip, while
// malformed ones fail without moving the cursor.
std::string Hex(std::span<const std::uint8_t> bytes) {
    std::string out;
    char two[3];
    for (std::uint8_t b : bytes) {
        // "%02x" keeps the leading zero, so each byte gives two characters; the buffer of 3 holds
        // them plus the terminator.
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

Bytes Repeat(std::uint8_t value, std::size_t count) {
    return Bytes(count, value);
}

// Digests computed with calibre's implementation of the variant
// (calibre/ebooks/lit/mssha1.py), which its reader uses to check sealing.
TEST(MsSha1Test, MatchesCalibresDigests) {
    Bytes ramp;
    // The cast wraps at 256, so the 768 bytes are the values 0 to 255 three times.
    for (int i = 0; i < 768; ++i) {
        ramp.push_back(static_cast<std::uint8_t>(i));
    }
    const struct {
        Bytes input;
        const char* digest;
    } cases[] = {
        {Repeat(0, 64), "91a3c6a8f812534048a5ffa5e35627dcfaccd7e0"},
        {ramp, "5543903cbbf4011ee010ae8f73e388a19f81670b"},
        {Repeat('a', 100), "d0b0e4fc0305443ac8a81646b48ab8f90c54c811"},
        {Repeat('a', 119), "d44783619faa2f2fe718c8bf2579e498b05380f1"},  // two padding blocks
    };
    for (const auto& c : cases) {
        MsSha1 hash;
        hash.Update(c.input);
        // The input size is printed so a failing case can be told apart.
        EXPECT_EQ(Hex(hash.Digest()), c.digest) << c.input.size() << " bytes";
    }
    // Split updates, and Digest leaves the state alone.
    MsSha1 split;
    split.Update(Repeat('a', 70));
    (void)split.Digest();
    split.Update(Repeat('b', 30));
    EXPECT_EQ(Hex(split.Digest()), "c3b4284bf91e73f1ed8d48bf1f4d6d46a705a49a");
}

TEST(DesTest, KnownAnswersOfTheReadersCipher) {
    // Answers of the cipher LIT readers use (read off calibre's reader); the
    // zero key is weak in DES and must still work. Standard DES gives
    // 8ca64de9c1b123a7 for the first line, so this also shows the variant.
    struct Vector {
        const char* key;
        const char* plain;
        const char* sealed;
    };
    const Vector vectors[] = {
        {"0000000000000000", "0000000000000000", "9fab9a5b428477f2"},
        {"bd6bf7740a39f4f5", "031328e2c00f4784", "98b77ed03f1de690"},
        {"9bb2d4ec618015b9", "8e37b3641ddec9c0", "a6d21469076d6ab3"},
        {"47e7f0a58924e144", "daa9a34ebaa2ccec", "273145335a36ecab"},
        {"b84a866808909f1f", "5a7fa84c85df3c99", "ae72b6edf761405e"},
    };
    // Reads two hex characters at a time as one byte, so a 16-character string gives 8 bytes.
    const auto fromHex = [](const std::string& hex) {
        Bytes out;
        for (std::size_t i = 0; i < hex.size(); i += 2) {
            out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        }
        return out;
    };
    for (const Vector& v : vectors) {
        const Bytes keyBytes = fromHex(v.key);
        // Zero-initialised, then filled from the 8 bytes parsed from the vector's key.
        DesKey key{};
        std::copy(keyBytes.begin(), keyBytes.end(), key.begin());
        EXPECT_EQ(Hex(DesEncrypt(key, fromHex(v.plain))), v.sealed) << v.key;
        // Decryption must undo encryption for each vector, not only match the sealed bytes.
        EXPECT_EQ(Hex(DesDecrypt(key, fromHex(v.sealed))), v.plain) << v.key;
    }
}

TEST(DesTest, PadsShortInputToWholeBlocks) {
    const DesKey key = {0x13, 0x34, 0x57, 0x79, 0x9b, 0xbc, 0xdf, 0xf1};
    // Short input is padded with zeros to a whole block.
    const Bytes text = {'M', 'S', 'R', 'e', 'a', 'd', 'e', 'r', '!'};
    const Bytes sealed = DesEncrypt(key, text);
    // Nine bytes take two 8-byte blocks, so the output is 16 bytes.
    ASSERT_EQ(sealed.size(), 16u);
    Bytes expected = text;
    expected.resize(16, 0);
    // Decryption returns the zero padding as well, so the result is the 16-byte padded text, not
    // the original 9 bytes.
    EXPECT_EQ(DesDecrypt(key, sealed), expected);
}

TEST(SealingTest, UnsealsOnlyWithTheSameMetaAndSource) {
    const Bytes meta = {1, 2, 3, 4, 5};
    const Bytes source = DefaultDrmSource();
    const Bytes sealed = SealBookKey(meta, source);
    ASSERT_EQ(sealed.size(), 16u);
    const auto key = UnsealBookKey(meta, source, sealed);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(*key, DesKey{});

    const Bytes otherMeta = {1, 2, 3, 4, 6};
    // Changing only the last byte of meta must make unsealing fail rather than produce a different
    // key.
    EXPECT_FALSE(UnsealBookKey(otherMeta, source, sealed).has_value());
    // A sealed value of only 8 bytes is rejected.
    EXPECT_FALSE(UnsealBookKey(meta, source, std::span(sealed).first(8)).has_value());
}

TEST(LitFormatTest, GuidsPackAndFormatBack) {
    const auto packed = PackGuid(kLzxGuid);
    ASSERT_TRUE(packed.has_value());
    EXPECT_EQ(Hex(*packed),
              "c607900a7640d3118789"
              "0000f8105754");
    EXPECT_EQ(FormatGuid(*packed), kLzxGuid);
    // Rejected inputs: an empty string, a GUID one hex digit short, one without braces, and one
    // with a non-hex character.
    for (const char* bad :
         {"", "{0A9007C6-4076-11D3-8789-0000F810575}", "0A9007C6-4076-11D3-8789-0000F8105754",
          "{0A9007C6-4076-11D3-8789-0000F810575G}"}) {
        EXPECT_FALSE(PackGuid(bad).has_value()) << bad;
    }
}

TEST(LitFormatTest, EncodedIntegersRoundTripAndRejectOverflow) {
    // 127 and 128, and 16383 and 16384, are the points where the encoding grows by a byte; ~0 is
    // the largest value.
    for (std::uint64_t value :
         {0ULL, 1ULL, 127ULL, 128ULL, 16383ULL, 16384ULL, 0xffffffffULL, ~0ULL}) {
        Bytes out;
        PutEncInt(out, value);
        ByteCursor cursor(out);
        const auto back = cursor.EncInt();
        ASSERT_TRUE(back) << value;
        EXPECT_EQ(*back, value);
        EXPECT_EQ(cursor.Remaining(), 0u);
    }
    Bytes two;
    PutEncInt(two, 200);
    // The value 200 is 1×128 + 72. The first byte carries 1 with its high bit set to mark more
    // bytes, and the last carries 72 (0x48) with its high bit clear.
    EXPECT_EQ(two, (Bytes{0x81, 0x48}));
    // Both bytes have the high bit set, so the input ends before the integer does.
    const Bytes unterminated = {0x81, 0x82};
    // Eleven continuation bytes are more than any 64-bit value needs, since ~0 takes ten 7-bit
    // groups.
    const Bytes tooLong(11, 0xff);
    for (const Bytes& bad : {unterminated, tooLong}) {
        ByteCursor cursor(bad);
        const auto value = cursor.EncInt();
        ASSERT_FALSE(value);
        EXPECT_NE(value.Error().reason.find("at byte 0"), std::string::npos)
            << value.Error().reason;
        // A failed read leaves the cursor where it started.
        EXPECT_EQ(cursor.Position(), 0u);
    }
}

}  // namespace
}  // namespace vellumar::lit
