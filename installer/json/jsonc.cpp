// Reading layout JSON (comments, trailing commas) and writing the one output
// form that hashes and no-change tests compare byte for byte.
#include "installer/json/jsonc.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace d2r {

namespace {

// The decoder and the trailing-comma pass share this set. Another control byte, such as a form
// feed, counts as content and ends in a syntax error outside strings.
bool isJSONSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the valid UTF-8 sequence at s[i], or 0 when the byte there does
// not start one (overlong forms, surrogates and values past U+10FFFF count as
// invalid, so each of their bytes later stands for one U+FFFD).
size_t utf8SequenceLen(std::string_view s, size_t i) {
    auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = at(i);
    if (c < 0x80) return 1;
    size_t avail = s.size() - i;
    // The length test comes first, so a sequence cut off by the end of the text is invalid and no
    // byte past it is read.
    auto cont = [&](size_t k) { return k < avail && (at(i + k) & 0xC0) == 0x80; };
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII characters.
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (avail < 2) return 0;
        unsigned char d = at(i + 1);
        // After 0xE0 a second byte below 0xA0 would be an overlong form; after 0xED one above 0x9F
        // would encode a surrogate.
        unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return (d >= lo && d <= hi && cont(2)) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (avail < 2) return 0;
        unsigned char d = at(i + 1);
        // After 0xF0 a second byte below 0x90 would be overlong; after 0xF4 one above 0x8F would
        // pass U+10FFFF.
        unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return (d >= lo && d <= hi && cont(2) && cont(3)) ? 4 : 0;
    }
    return 0;
}

// Expects a code point up to U+10FFFF that is no surrogate; the string reader replaces lone
// surrogates before they get here. U+20AC takes the three-byte branch and becomes E2 82 AC.
void appendUTF8(std::string& out, uint32_t r) {
    if (r < 0x80) {
        out += static_cast<char>(r);
    } else if (r < 0x800) {
        out += static_cast<char>(0xC0 | (r >> 6));
        out += static_cast<char>(0x80 | (r & 0x3F));
    } else if (r < 0x10000) {
        out += static_cast<char>(0xE0 | (r >> 12));
        out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (r & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (r >> 18));
        out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (r & 0x3F));
    }
}

// U+FFFD as UTF-8.
constexpr const char* kReplacement = "\xEF\xBF\xBD";

// The JSON number grammar, shared by the reader and the writer's check. Scans
// the number that starts at s[i]: on success `end` is the first byte that
// cannot continue it; on a fault `end` is where the grammar broke.
struct NumberScan {
    enum Fault { None, AfterSign, AfterPoint, InExponent };
    size_t end;
    Fault fault;
};

// Works on its own copy of i, so a caller moves only by taking over `end`. "1." breaks at offset 2
// with AfterPoint, "1e+" at offset 3 with InExponent.
NumberScan scanNumber(std::string_view s, size_t i) {
    size_t n = s.size();
    auto digits = [&] {
        while (i < n && isDigit(s[i])) ++i;
    };
    if (i < n && s[i] == '-') ++i;
    if (i >= n || !isDigit(s[i])) return {i, NumberScan::AfterSign};
    // Nothing may follow a leading zero but a point or an exponent. "012" therefore ends at offset
    // 1 without a fault, and the caller has to deal with the "12" that is left.
    if (s[i] == '0') {
        ++i;
    } else {
        digits();
    }
    if (i < n && s[i] == '.') {
        ++i;
        if (i >= n || !isDigit(s[i])) return {i, NumberScan::AfterPoint};
        digits();
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        if (i >= n || !isDigit(s[i])) return {i, NumberScan::InExponent};
        digits();
    }
    return {i, NumberScan::None};
}

// Both tests are needed: "012" scans without a fault but stops early, while an empty text fails as
// AfterSign.
bool isValidNumber(std::string_view s) {
    NumberScan scan = scanNumber(s, 0);
    return scan.fault == NumberScan::None && scan.end == s.size();
}

std::string quoteChar(char c) {
    if (c == '\'') return "'\\''";
    if (c == '\n') return "'\\n'";
    if (c == '\r') return "'\\r'";
    if (c == '\t') return "'\\t'";
    // As an unsigned value, byte 0xFF prints as two hexadecimal digits, not as a sign-extended
    // int. The text then needs six characters and the terminator, which fit in buf.
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) return std::string("'") + c + "'";
    char buf[8];
    std::snprintf(buf, sizeof buf, "'\\x%02x'", u);
    return buf;
}

// The cases follow the order of the alternatives in JSONValue's variant; a change of that order
// has to be made here too.
const char* kindName(const JSONValue& v) {
    switch (v.v.index()) {
        case 0: return "null";
        case 1: return "bool";
        case 2: return "number";
        case 3: return "string";
        case 4: return "array";
        default: return "object";
    }
}

// Recursive descent over plain JSON. Nesting is counted, so hostile input
// ends in an error long before the stack is in danger; error positions are
// byte offsets in the text given to the decoder (after comment stripping).
class Decoder {
public:
    // Only a view is kept, so the text must outlive the decoder.
    explicit Decoder(std::string_view s) : s_(s) {}

    // Reads one value and leaves pos_ just after it; what follows is the caller's business. On
    // false the reason is in error(), and out may hold a partly built container that must not be
    // used.
    bool value(JSONValue& out) {
        skipSpace();
        if (pos_ >= s_.size()) return endOfInput();
        char c = s_[pos_];
        switch (c) {
            case '{': return object(out);
            case '[': return array(out);
            case '"': {
                std::string str;
                if (!string(str)) return false;
                out = JSONValue(std::move(str));
                return true;
            }
            case 't': return literal("true", JSONValue(true), out);
            case 'f': return literal("false", JSONValue(false), out);
            case 'n': return literal("null", JSONValue(nullptr), out);
            default:
                if (c == '-' || isDigit(c)) return number(out);
                return syntax("looking for beginning of value");
        }
    }

    void skipSpace() {
        while (pos_ < s_.size() && isJSONSpace(s_[pos_])) ++pos_;
    }
    bool atEnd() const { return pos_ >= s_.size(); }
    // Quotes the byte at pos_, so the callers make sure first that the text has not ended. It
    // returns false to let them report and fail in one statement.
    bool syntax(const std::string& context) {
        err_ = makeError("invalid character " + quoteChar(s_[pos_]) + " " + context + " at offset " +
                         std::to_string(pos_));
        return false;
    }
    const Error& error() const { return err_; }

private:
    bool endOfInput() {
        err_ = makeError("unexpected end of JSON input");
        return false;
    }

    // Counts a container as it opens; elements() takes it off again at the closing bracket.
    // Exactly kMaxJSONDepth open levels pass, one more fails. A failure leaves the count raised,
    // as decoding ends there.
    bool enter() {
        if (++depth_ > kMaxJSONDepth) {
            err_ = makeError("JSON nested deeper than " + std::to_string(kMaxJSONDepth) + " levels at offset " +
                             std::to_string(pos_));
            return false;
        }
        return true;
    }

    // An object's or an array's elements, separated by commas, up to the
    // closing bracket; the reader stands on the opening one.
    template <class Element>
    bool elements(char close, const char* afterElement, Element element) {
        if (!enter()) return false;
        ++pos_;
        skipSpace();
        // Only an empty container may close here. After a comma the loop asks for another element,
        // so "[1,]" fails on the bracket unless stripJSONC took the comma out before.
        if (pos_ < s_.size() && s_[pos_] == close) {
            ++pos_;
            --depth_;
            return true;
        }
        for (;;) {
            // The element callback reports its own error; it must leave pos_ after the element for
            // the comma or bracket test.
            if (!element()) return false;
            skipSpace();
            if (atEnd()) return endOfInput();
            if (s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (s_[pos_] == close) {
                ++pos_;
                --depth_;
                return true;
            }
            return syntax(afterElement);
        }
    }

    bool object(JSONValue& out) {
        // The container is placed in out first and filled there through a reference, so out must
        // not be assigned again while the elements are read.
        out = JSONValue(JSONObject{});
        JSONObject& obj = *out.asObject();
        return elements('}', "after object key:value pair", [&] {
            skipSpace();
            if (atEnd()) return endOfInput();
            if (s_[pos_] != '"') return syntax("looking for beginning of object key string");
            std::string key;
            if (!string(key)) return false;
            skipSpace();
            if (atEnd()) return endOfInput();
            if (s_[pos_] != ':') return syntax("after object key");
            ++pos_;
            JSONValue v;
            if (!value(v)) return false;
            // A repeated key: the later value wins.
            obj.insert_or_assign(std::move(key), std::move(v));
            return true;
        });
    }

    bool array(JSONValue& out) {
        out = JSONValue(JSONArray{});
        JSONArray& arr = *out.asArray();
        return elements(']', "after array element", [&] {
            // The element is decoded in place. The reference from back() stays valid meanwhile,
            // because nested values grow their own arrays and not this one.
            arr.emplace_back();
            return value(arr.back());
        });
    }

    // pos_ moves along with the comparison, so an error points at the byte that differs: "trux"
    // fails at offset 3 from the start of the word. Text right after the word, as in "truex", is
    // left for the caller.
    bool literal(std::string_view word, JSONValue v, JSONValue& out) {
        for (size_t k = 0; k < word.size(); ++k, ++pos_) {
            if (atEnd()) return endOfInput();
            if (s_[pos_] != word[k])
                return syntax("in literal " + std::string(word) + " (expecting '" + word[k] + "')");
        }
        out = std::move(v);
        return true;
    }

    bool number(JSONValue& out) {
        size_t start = pos_;
        NumberScan scan = scanNumber(s_, pos_);
        // Moved before the fault is looked at, so that the message quotes the byte that broke the
        // number. "-x" reports the "x", while a lone "-" reports the end of the input.
        pos_ = scan.end;
        if (scan.fault != NumberScan::None) {
            if (atEnd()) return endOfInput();
            switch (scan.fault) {
                case NumberScan::AfterPoint: return syntax("after decimal point in numeric literal");
                case NumberScan::InExponent: return syntax("in exponent of numeric literal");
                default: return syntax("in numeric literal");
            }
        }
        // The number is kept as text, not converted: "1.0" stays "1.0" when written back, and long
        // integers lose no digits.
        out = JSONValue(JSONNumber{std::string(s_.substr(start, pos_ - start))});
        return true;
    }

    static int hexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Four hexadecimal digits at pos_; advances past them.
    bool hex4(uint32_t& r) {
        r = 0;
        for (int k = 0; k < 4; ++k, ++pos_) {
            if (atEnd()) return endOfInput();
            int h = hexValue(s_[pos_]);
            if (h < 0) return syntax("in \\u hexadecimal character escape");
            r = (r << 4) | static_cast<uint32_t>(h);
        }
        return true;
    }

    // A following "\uXXXX" that completes the high surrogate hi, if any.
    bool lowSurrogateFollows(uint32_t hi, uint32_t& combined) const {
        // From 0xDC00 up the first half is itself a low surrogate and cannot start a pair. Six
        // bytes are needed for a whole second escape; with fewer left there is no pair, which is
        // not an error here.
        if (hi >= 0xDC00 || s_.size() - pos_ < 6 || s_[pos_] != '\\' || s_[pos_ + 1] != 'u') return false;
        uint32_t lo = 0;
        for (int k = 0; k < 4; ++k) {
            int h = hexValue(s_[pos_ + 2 + k]);
            if (h < 0) return false;
            lo = (lo << 4) | static_cast<uint32_t>(h);
        }
        if (lo < 0xDC00 || lo > 0xDFFF) return false;
        // Each half carries ten bits. D83D and DE00 give 0x10000 + 0xF400 + 0x200 = U+1F600.
        combined = 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00);
        return true;
    }

    // Starts on the opening quote and ends after the closing one. The text is appended to out,
    // with escapes resolved and invalid UTF-8 replaced, so the result is well-formed UTF-8.
    bool string(std::string& out) {
        ++pos_;  // '"'
        size_t n = s_.size();
        for (;;) {
            // Plain ASCII is copied as one run; the loop stops only at bytes that need a decision:
            // a quote, a backslash, a control byte or the start of a non-ASCII character.
            size_t run = pos_;
            while (pos_ < n) {
                unsigned char c = static_cast<unsigned char>(s_[pos_]);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
                ++pos_;
            }
            out.append(s_.substr(run, pos_ - run));
            if (atEnd()) return endOfInput();
            unsigned char c = static_cast<unsigned char>(s_[pos_]);
            if (c == '"') {
                ++pos_;
                return true;
            }
            // JSON allows control bytes in strings only as escapes, so a raw line break fails
            // here.
            if (c < 0x20) return syntax("in string literal");
            if (c >= 0x80) {
                size_t len = utf8SequenceLen(s_, pos_);
                // Just one byte is skipped, so reading resumes at the next byte and a valid
                // character following a broken one is not lost.
                if (len == 0) {
                    out += kReplacement;
                    ++pos_;
                } else {
                    out.append(s_.substr(pos_, len));
                    pos_ += len;
                }
                continue;
            }
            // Backslash.
            ++pos_;
            if (atEnd()) return endOfInput();
            char e = s_[pos_];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    // Steps over the "u", as hex4 expects to stand on the first digit.
                    ++pos_;
                    uint32_t r;
                    if (!hex4(r)) return false;
                    if (r >= 0xD800 && r <= 0xDFFF) {
                        uint32_t combined;
                        if (lowSurrogateFollows(r, combined)) {
                            // lowSurrogateFollows only looks ahead; the second escape has to be
                            // skipped here or it would be read again as a lone surrogate.
                            pos_ += 6;
                            appendUTF8(out, combined);
                        } else {
                            // A lone surrogate has no UTF-8 form.
                            out += kReplacement;
                        }
                    } else {
                        appendUTF8(out, r);
                    }
                    // hex4 already stands behind the last digit. Falling through to the step below
                    // the switch would swallow the next character.
                    continue;
                }
                default: return syntax("in string escape code");
            }
            ++pos_;
        }
    }

    std::string_view s_;
    size_t pos_ = 0;
    int depth_ = 0;
    // Holds a meaningful error only after one of the reading methods returned false.
    Error err_;
};

// A decoded value handed over in its Result. GCC 12 takes the move of the
// variant inside for a read of storage not yet set (-Wmaybe-uninitialized,
// several kilobytes of template names on every fresh build): a false
// positive, since a decoded value always holds one alternative. Silenced here
// only, so the warning still guards every other line.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
Result<JSONValue> decoded(JSONValue& v) { return std::move(v); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Stops after the first complete value and does not look at the rest; parseJSONStrict is the
// variant that does.
Result<JSONValue> decodeFirst(std::string_view text) {
    Decoder d(text);
    JSONValue v;
    if (!d.value(v)) return d.error();
    return decoded(v);
}

}  // namespace

namespace {

// A JSON number's decimal value as significant digits (no leading or trailing
// zeros) and the power of ten of the last one; zero has no digits. nullopt
// for a text that is not a JSON number.
struct DecimalValue {
    bool negative = false;
    std::string digits;
    int64_t exponent = 0;
    // Comparing the fields compares the values only because decimalValue gives equal numbers the
    // same digits and exponent.
    bool operator==(const DecimalValue&) const = default;
};

// Collects the digits without the point, counts those after it, and then moves the trailing zeros
// into the exponent. No floating-point type is involved, so long numbers compare exactly.
std::optional<DecimalValue> decimalValue(std::string_view t) {
    DecimalValue d;
    size_t i = 0;
    if (i < t.size() && t[i] == '-') {
        d.negative = true;
        ++i;
    }
    // Hides the file's isDigit inside this function: it takes a position, not a character, and is
    // false past the end, so the loops need no bounds test of their own.
    auto isDigit = [&](size_t k) { return k < t.size() && t[k] >= '0' && t[k] <= '9'; };
    if (!isDigit(i)) return std::nullopt;
    std::string digits;
    int64_t fractionDigits = 0;
    while (isDigit(i)) digits += t[i++];
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (!isDigit(i)) return std::nullopt;
        while (isDigit(i)) {
            digits += t[i++];
            ++fractionDigits;
        }
    }
    // The cap of 2^40 is applied at every digit, so the next multiplication by ten stays far
    // within int64_t however long the exponent is.
    int64_t exponent = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) negativeExponent = t[i++] == '-';
        if (!isDigit(i)) return std::nullopt;
        // Saturated: no layout holds an exponent anywhere near this.
        constexpr int64_t kCap = int64_t{1} << 40;
        while (isDigit(i)) exponent = std::min(kCap, exponent * 10 + (t[i++] - '0'));
        if (negativeExponent) exponent = -exponent;
    }
    if (i != t.size()) return std::nullopt;
    const size_t first = digits.find_first_not_of('0');
    // A fresh value drops sign and exponent, which makes "0", "-0.0" and "0e5" equal.
    if (first == std::string::npos) return DecimalValue{};  // zero, whatever its sign
    const size_t last = digits.find_last_not_of('0');
    d.digits = digits.substr(first, last - first + 1);
    // "1200" keeps "12" and gets 0 - 0 + 2 = 2; "1.2e3" keeps "12" and gets 3 - 1 + 0 = 2. The two
    // are the same number.
    d.exponent = exponent - fractionDigits + static_cast<int64_t>(digits.size() - 1 - last);
    return d;
}

bool sameNumber(const JSONNumber& a, const JSONNumber& b) {
    // Identical text is the quick case and needs no parsing. Beyond it, a text that decimalValue
    // cannot read equals nothing.
    if (a.text == b.text) return true;
    auto x = decimalValue(a.text), y = decimalValue(b.text);
    return x && y && *x == *y;
}

}  // namespace

// Compares by meaning: number spelling does not matter, but kinds do, so 1 differs from "1". Array
// order counts.
bool sameJSONValue(const JSONValue& a, const JSONValue& b) {
    if (a.v.index() != b.v.index()) return false;
    // Dereferencing b's side is allowed without a check here and below, since the indexes were
    // found equal above.
    if (const JSONNumber* n = a.asNumber()) return sameNumber(*n, *b.asNumber());
    if (const JSONArray* x = a.asArray()) {
        const JSONArray& y = *b.asArray();
        if (x->size() != y.size()) return false;
        for (size_t i = 0; i < x->size(); ++i)
            if (!sameJSONValue((*x)[i], y[i])) return false;
        return true;
    }
    if (const JSONObject* x = a.asObject()) {
        const JSONObject& y = *b.asObject();
        if (x->size() != y.size()) return false;
        // Walks both objects in step, which relies on equal sets of keys being iterated in the
        // same order. The sizes were compared first, so j cannot run past its end.
        for (auto i = x->begin(), j = y.begin(); i != x->end(); ++i, ++j)
            if (i->first != j->first || !sameJSONValue(i->second, j->second)) return false;
        return true;
    }
    // Null, booleans and strings are left, which need no special comparison.
    return a == b;
}

JSONValue jsonNumber(int64_t n) { return JSONValue(JSONNumber{std::to_string(n)}); }

// Takes a null object, so the result of asObject() can be passed on unchecked. The pointer refers
// into the object and lasts no longer than the entry. A member that holds JSON null is found,
// unlike an absent one.
const JSONValue* member(const JSONObject* obj, const std::string& key) {
    if (obj == nullptr) return nullptr;
    auto it = obj->find(key);
    return it == obj->end() ? nullptr : &it->second;
}

// An absent member and one of another kind both give nullptr; an empty string gives a valid
// pointer.
const std::string* stringMember(const JSONObject* obj, const std::string& key) {
    const JSONValue* v = member(obj, key);
    return v == nullptr ? nullptr : v->asString();
}

Result<std::string> stripJSONC(std::string_view text) {
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

    // First pass: comments.
    std::string plain;
    plain.reserve(text.size());
    // Strings are tracked so that "a//b" keeps its slashes, and escapes so that \" does not count
    // as the end of the string.
    bool inString = false, escaped = false;
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        char c = text[i];
        if (inString) {
            plain += c;
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            // Up to the line feed, which stays; a CR before it goes with the comment.
            size_t lf = text.find('\n', i + 2);
            // A line comment on the last line may lack a line feed; the rest of the text is then
            // dropped.
            i = lf == std::string_view::npos ? n : lf;
            continue;
        }
        if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            // The search starts after "/*", so "/*/" does not close itself.
            size_t end = text.find("*/", i + 2);
            if (end == std::string_view::npos) return makeError("unterminated block comment");
            i = end + 2;
            continue;
        }
        if (c == '"') inString = true;
        plain += c;
        ++i;
    }

    // Second pass: a comma whose next non-blank byte closes the container.
    std::string out;
    out.reserve(plain.size());
    // The first pass may have ended inside an unterminated string, so its state must not carry
    // over.
    inString = escaped = false;
    size_t m = plain.size();
    for (size_t i = 0; i < m; ++i) {
        char c = plain[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == ',') {
            size_t j = i + 1;
            while (j < m && isJSONSpace(plain[j])) ++j;
            // Only the comma goes, the blanks stay. In "[1,,]" just the second comma precedes the
            // bracket, so "[1,]" remains and the decoder refuses it.
            if (j < m && (plain[j] == ']' || plain[j] == '}')) continue;
        }
        out += c;
    }
    return out;
}

// Accepts any kind of value at the top level; parseJSONC narrows this down.
Result<JSONValue> parseJSONCAny(std::string_view text) {
    auto stripped = stripJSONC(text);
    if (!stripped.isOk()) return stripped.error();
    return decodeFirst(stripped.value());
}

// The top level has to be an object or null. Null passes as a success, so a caller must still
// expect asObject() to return nullptr.
Result<JSONValue> parseJSONC(std::string_view text) {
    auto v = parseJSONCAny(text);
    if (!v.isOk()) return v;
    const JSONValue& val = v.value();
    if (!val.isNull() && val.asObject() == nullptr)
        return makeError(std::string("json: cannot unmarshal ") + kindName(val) + " into object");
    return v;
}

// Decodes the text as it stands: comments, trailing commas and a byte order mark are syntax
// errors, and only blanks may follow the value. Error offsets therefore fit the caller's own text.
Result<JSONValue> parseJSONStrict(std::string_view text) {
    Decoder d(text);
    JSONValue v;
    if (!d.value(v)) return d.error();
    d.skipSpace();
    if (!d.atEnd()) {
        // Called for the error it stores; its return value is always false.
        d.syntax("after top-level value");
        return d.error();
    }
    return decoded(v);
}

namespace {

// Characters outside ASCII are written as they are, apart from two line separators. The choice of
// escapes is part of the byte-for-byte form, so changing one alters output that is compared or
// hashed.
void appendQuoted(std::string& out, std::string_view s) {
    static const char* hex = "0123456789abcdef";
    out += '"';
    for (size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            switch (b) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    // Control bytes, and the HTML-significant <, > and &.
                    if (b < 0x20 || b == '<' || b == '>' || b == '&') {
                        out += "\\u00";
                        out += hex[b >> 4];
                        out += hex[b & 0xF];
                    } else {
                        out += static_cast<char>(b);
                    }
            }
            ++i;
            continue;
        }
        // The result also guards the lookahead below, where s[i + 1] and s[i + 2] are read only
        // after len is known to be 3.
        size_t len = utf8SequenceLen(s, i);
        if (len == 0) {
            // One escape for each invalid byte keeps the output valid UTF-8 whatever the input
            // holds.
            out += "\\ufffd";
            ++i;
            continue;
        }
        // U+2028 and U+2029 end lines in JavaScript.
        if (len == 3 && b == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
            out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
        } else {
            out.append(s.substr(i, len));
        }
        i += len;
    }
    out += '"';
}

}  // namespace

std::string quoteJSON(std::string_view s) {
    std::string out;
    // Room for the quotes and a text without escapes; longer results grow the string as usual.
    out.reserve(s.size() + 2);
    appendQuoted(out, s);
    return out;
}

void JSONWriter::newline(size_t depth) {
    out_ += '\n';
    out_.append(depth * static_cast<size_t>(indent_), ' ');
}

// Every value passes through here before its text. After a key, the comma and line break were
// already written by key(), so only the flag is cleared. In an array this writes them itself. A
// top-level value gets neither.
void JSONWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!stack_.empty() && !stack_.back().isObject) {
        if (!stack_.back().empty) out_ += ',';
        stack_.back().empty = false;
        newline(stack_.size());
    }
}

void JSONWriter::open(char bracket, bool isObject) {
    // Has to come before the push: the new container is an element of the level that encloses it,
    // not of itself.
    beforeValue();
    out_ += bracket;
    stack_.push_back({isObject, true});
}

void JSONWriter::close(char bracket) {
    // Needs an open level. It is popped before the line break, so the bracket is indented like the
    // line that opened it. An empty container stays on one line, as "[]" or "{}".
    Level l = stack_.back();
    stack_.pop_back();
    if (!l.empty) newline(stack_.size());
    out_ += bracket;
}

void JSONWriter::beginObject() { open('{', true); }
void JSONWriter::endObject() { close('}'); }
void JSONWriter::beginArray() { open('[', false); }
void JSONWriter::endArray() { close(']'); }

// Valid only directly inside an object, and a value must follow before the next key. The flag set
// at the end tells beforeValue() to continue on the same line.
void JSONWriter::key(std::string_view k) {
    Level& l = stack_.back();
    if (!l.empty) out_ += ',';
    l.empty = false;
    newline(stack_.size());
    appendQuoted(out_, k);
    out_ += ": ";
    afterKey_ = true;
}

void JSONWriter::string(std::string_view s) {
    beforeValue();
    appendQuoted(out_, s);
}

// The text goes out unchecked; value() tests it with isValidNumber before calling.
void JSONWriter::number(std::string_view text) {
    beforeValue();
    out_.append(text);
}

void JSONWriter::integer(int64_t n) {
    beforeValue();
    out_ += std::to_string(n);
}

void JSONWriter::boolean(bool b) {
    beforeValue();
    out_ += b ? "true" : "false";
}

void JSONWriter::null() {
    beforeValue();
    out_ += "null";
}

// Checked before every value: past the limit the text grows by at most one
// scalar and the closing lines of the open levels.
bool JSONWriter::overLimit() {
    if (!stopped_ && out_.size() > maxBytes_) {
        stopped_ = true;
        // An earlier error is kept, so stopped() is the way to learn that the limit was passed,
        // not the text of the error.
        if (!err_) err_ = makeError("JSON text longer than " + std::to_string(maxBytes_) + " bytes");
    }
    return stopped_;
}

// Writes the tree recursively. Once stopped_ is set the loops end and the open containers are
// closed, but the text is incomplete and has to be discarded by the caller.
void JSONWriter::value(const JSONValue& v) {
    if (overLimit()) return;
    if (const JSONArray* a = v.asArray()) {
        // stack_ holds the containers already open, so at kMaxJSONDepth this one would be a level
        // too many. The bound matches the decoder's: what is written can be read again.
        if (stack_.size() >= static_cast<size_t>(kMaxJSONDepth)) {
            fail("JSON nested deeper than " + std::to_string(kMaxJSONDepth) + " levels");
            return;
        }
        beginArray();
        for (const JSONValue& e : *a) {
            if (stopped_) break;
            value(e);
        }
        endArray();
    } else if (const JSONObject* o = v.asObject()) {
        if (stack_.size() >= static_cast<size_t>(kMaxJSONDepth)) {
            fail("JSON nested deeper than " + std::to_string(kMaxJSONDepth) + " levels");
            return;
        }
        beginObject();
        for (const auto& [k, e] : *o) {
            if (stopped_) break;
            key(k);
            value(e);
        }
        endObject();
    } else if (const JSONNumber* num = v.asNumber()) {
        // Numbers from the decoder pass this by construction; the check matters for a JSONNumber
        // put together elsewhere with arbitrary text.
        if (!isValidNumber(num->text)) {
            fail("json: invalid number literal " + quoteJSON(num->text));
            return;
        }
        number(num->text);
    } else if (const std::string* s = v.asString()) {
        string(*s);
    } else if (const bool* b = v.asBool()) {
        boolean(*b);
    } else {
        null();
    }
}

void JSONWriter::fail(std::string text) {
    // Keep the output well formed; the caller sees the failure in status().
    null();
    // The first failure is the one reported; later ones do not replace it.
    if (!err_) err_ = makeError(std::move(text));
}

Status JSONWriter::status() const { return err_ ? Status(*err_) : Status(); }

// The closing line feed belongs to the output form, so it counts in byte comparisons. It is added
// to a copy, leaving the writer's text unchanged.
std::string JSONWriter::finish() { return out_ + "\n"; }

// An error is returned instead of the text: the writer puts null where a value failed, and such
// output must not reach a file.
Result<std::string> marshalJSON(const JSONValue& value) {
    JSONWriter w(4);
    w.value(value);
    if (Status st = w.status(); !st.isOk()) return st.error();
    return w.finish();
}

// Indentation repeats on each line, so deeply nested input can grow far beyond its own size. The
// cap is a multiple of the bytes read plus a fixed allowance, which leaves small files room to
// grow.
Result<std::string> marshalLayout(const JSONValue& value, size_t readBytes) {
    // The division tests beforehand whether the product and sum would overflow. Without it a huge
    // readBytes could wrap round to a tiny cap; instead it gets SIZE_MAX, which sets no limit in
    // practice.
    const size_t cap = readBytes > (SIZE_MAX - kLayoutGrowthFloor) / kLayoutGrowth
                           ? SIZE_MAX
                           : readBytes * kLayoutGrowth + kLayoutGrowthFloor;
    JSONWriter w(4, cap);
    w.value(value);
    // Asked before status(), because passing the limit sets an error there as well and the general
    // message would hide this one.
    if (w.stopped())
        return makeError("레이아웃이 너무 깊이 중첩되어 있어 출력 형식으로 쓸 수 없습니다: 읽은 " +
                         std::to_string(readBytes) + "바이트가 들여쓰기로 " + std::to_string(cap) + "바이트를 넘습니다");
    if (Status st = w.status(); !st.isOk()) return st.error();
    return w.finish();
}

}  // namespace d2r
