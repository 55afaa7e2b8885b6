// Hostile layout text: strip, parse and write must never crash, and what is
// written must read back as the same tree and write the same bytes again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "installer/json/jsonc.h"

using namespace d2r;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    auto stripped = stripJSONC(text);
    auto parsed = parseJSONCAny(text);
    if (!stripped.isOk()) {
        FUZZ_CHECK(stripped.error().text == "unterminated block comment");
        FUZZ_CHECK(!parsed.isOk() && parsed.error().text == stripped.error().text);
        return 0;
    }
    FUZZ_CHECK(stripped.value().size() <= size);

    // Plain JSON needs no stripping: where the strict reader accepts the
    // stripped text, both readers agree.
    auto strict = parseJSONStrict(stripped.value());
    if (strict.isOk()) FUZZ_CHECK(parsed.isOk() && strict.value() == parsed.value());

    auto object = parseJSONC(text);
    if (!parsed.isOk()) {
        FUZZ_CHECK(!object.isOk());
        return 0;
    }
    const JSONValue& tree = parsed.value();
    FUZZ_CHECK(object.isOk() == (tree.isNull() || tree.asObject() != nullptr));

    auto out = marshalJSON(tree);
    FUZZ_CHECK(out.isOk());
    const std::string& written = out.value();
    FUZZ_CHECK(!written.empty() && written.back() == '\n');
    FUZZ_CHECK(written.find('\r') == std::string::npos);

    auto back = parseJSONStrict(written);
    FUZZ_CHECK(back.isOk());
    FUZZ_CHECK(back.value() == tree);
    auto again = marshalJSON(back.value());
    FUZZ_CHECK(again.isOk() && again.value() == written);

    // The two-space writer gives the same tree too.
    JSONWriter w(2);
    w.value(tree);
    FUZZ_CHECK(w.status().isOk());
    auto two = parseJSONStrict(w.finish());
    FUZZ_CHECK(two.isOk() && two.value() == tree);

    // Any bytes quoted as a JSON string read back as one string: the same
    // bytes when they were valid UTF-8, with U+FFFD for each bad byte
    // otherwise; that string then survives quoting unchanged.
    std::string quoted = quoteJSON(text);
    auto unquoted = parseJSONStrict(quoted);
    FUZZ_CHECK(unquoted.isOk() && unquoted.value().asString() != nullptr);
    const std::string& decoded = *unquoted.value().asString();
    if (quoted.find("\\ufffd") == std::string::npos) FUZZ_CHECK(decoded == text);
    auto twice = parseJSONStrict(quoteJSON(decoded));
    FUZZ_CHECK(twice.isOk() && twice.value() == unquoted.value());
    return 0;
}
