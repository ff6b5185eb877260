// The request bodies of the API: the backend's XDR decoder reading the body layouts of the routes, checked
// item by item against a plain forward reader of the same bytes. For every item both must agree on the
// value and on what is left; a short body must fail with 400-007 and leave exactly what the codec's rules
// say (nothing taken after a short length, the length after a short body, both after short padding);
// every item read must encode back to the bytes it was read from (padding as zeros).
//
// Input: a layout choice, how the body is cut into post-data elements, then the body.
#include "FuzzInput.h"

#include "Backend/ApiCallHandler.h"
#include "Backend/Xdr.h"

#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using Quennix::ApiCallHandler;
using Quennix::Xdr;

namespace
{

enum class Item : std::uint8_t
{
    Uint,
    Int,
    Bool,
    Float,
    Double,
    Hyper,
    String,
    Opaque,
};
constexpr int itemKinds = 8;

struct Layout
{
    const char* routes;
    std::vector<Item> items;
};

// The bodies the routes read, item by item.
const std::vector<Layout>& routeLayouts()
{
    static const std::vector<Layout> layouts{
        {"POST dashboardState, deviceHierarchyState, frontendSettings, externalUrl", {Item::String}},
        {"POST exportNotes; PUT folderPickerDialog, dataRepo, dataRepo/import", {Item::String, Item::String}},
        {"POST saveNodeState; PUT dataRepo/path", {Item::Uint, Item::String}},
        {"POST, DELETE dataRepo", {Item::Uint}},
        {"POST a stream's units", {Item::Uint, Item::Uint, Item::Bool, Item::Float, Item::Float}},
        // PUT fileSaveDialog: four strings, a count, count pairs of strings, an index (expanded as read).
        {"PUT fileSaveDialog", {Item::String, Item::String, Item::String, Item::String, Item::Uint}},
    };
    return layouts;
}
constexpr std::size_t fileSaveDialogLayout = 5;

// The wire read front to back, as the codec's description says it must be read.
class Reference
{
public:
    explicit Reference(std::vector<std::uint8_t> wire) : m_wire(std::move(wire)) {}

    std::size_t left() const { return m_wire.size() - m_at; }

    // The item's value bytes (for a variable item its body), or nothing when the body is too short or a
    // boolean is neither 0 nor 1;
    // `encoded` receives what a writer must give for it.
    std::optional<std::vector<std::uint8_t>> read(Item item, std::vector<std::uint8_t>& encoded)
    {
        const std::size_t start = m_at;
        std::size_t size = 0;
        switch (item)
        {
        case Item::Double:
        case Item::Hyper:
            size = 8;
            break;
        case Item::String:
        case Item::Opaque:
        {
            if (left() < 4)
                return std::nullopt;
            const std::uint32_t length = word(m_at);
            m_at += 4;
            if (left() < length)
                return std::nullopt;
            std::vector<std::uint8_t> body(m_wire.begin() + static_cast<std::ptrdiff_t>(m_at),
                                           m_wire.begin() + static_cast<std::ptrdiff_t>(m_at + length));
            m_at += length;
            const std::size_t padding = (4 - length % 4) % 4;
            if (left() < padding)
                return std::nullopt;
            m_at += padding;
            encoded.assign(m_wire.begin() + static_cast<std::ptrdiff_t>(start),
                           m_wire.begin() + static_cast<std::ptrdiff_t>(m_at - padding));
            encoded.insert(encoded.end(), padding, 0);
            return body;
        }
        default:
            size = 4;
        }
        if (left() < size)
            return std::nullopt;
        m_at += size;
        // Only 0 and 1 are booleans; the word is taken before it is refused.
        if (item == Item::Bool && word(start) > 1)
            return std::nullopt;
        std::vector<std::uint8_t> value(m_wire.begin() + static_cast<std::ptrdiff_t>(start),
                                        m_wire.begin() + static_cast<std::ptrdiff_t>(m_at));
        encoded = value;
        return value;
    }

    std::uint32_t word(std::size_t at) const
    {
        return static_cast<std::uint32_t>(m_wire[at]) << 24 | static_cast<std::uint32_t>(m_wire[at + 1]) << 16 |
               static_cast<std::uint32_t>(m_wire[at + 2]) << 8 | m_wire[at + 3];
    }

private:
    std::vector<std::uint8_t> m_wire;
    std::size_t m_at = 0;
};

std::vector<std::uint8_t> bigEndian(std::uint64_t value, int bytes)
{
    std::vector<std::uint8_t> out;
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    return out;
}

// Reads one item with the codec; on success its value bytes (as the reference gives them) and its encoding
// by the writers; on failure nothing, after checking that the failure is the API's bad-body error.
std::optional<std::vector<std::uint8_t>> readWithCodec(Xdr& xdr, Item item, std::vector<std::uint8_t>& encoded,
                                                       std::uint32_t& number)
{
    Xdr writer;
    std::vector<std::uint8_t> value;
    try
    {
        switch (item)
        {
        case Item::Uint:
            number = xdr.readUint();
            writer.writeRaw32(number);
            value = bigEndian(number, 4);
            break;
        case Item::Int:
        {
            const std::int32_t read = xdr.readInt();
            writer.writeRaw32(read);
            value = bigEndian(static_cast<std::uint32_t>(read), 4);
            break;
        }
        case Item::Bool:
        {
            // Any non-zero word is true: the value is checked, the encoding (always 0 or 1) is not.
            const bool read = xdr.readBool();
            value = {static_cast<std::uint8_t>(read)};
            break;
        }
        case Item::Float:
        {
            const float read = xdr.readFloat();
            writer.writeRaw32(read);
            value = bigEndian(std::bit_cast<std::uint32_t>(read), 4);
            break;
        }
        case Item::Double:
        {
            const double read = xdr.readDouble();
            writer.writeRaw64(read);
            value = bigEndian(std::bit_cast<std::uint64_t>(read), 8);
            break;
        }
        case Item::Hyper:
        {
            const std::uint64_t read = xdr.readHyper();
            writer.writeRaw64(read);
            value = bigEndian(read, 8);
            break;
        }
        case Item::String:
        {
            const std::string read = xdr.readString();
            writer.writeString(read);
            value.assign(read.begin(), read.end());
            break;
        }
        case Item::Opaque:
            value = xdr.readOpaque();
            writer.writeOpaque(value);
            break;
        }
    }
    catch (const ApiCallHandler::Error_InvalidXdrData& error)
    {
        FUZZ_CHECK(error.errorCode() == "400-007");
        FUZZ_CHECK(error.httpStatus == 400);
        return std::nullopt;
    }
    encoded.assign(writer.begin(), writer.end());
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzInput in(data, size);
    const std::vector<Layout>& layouts = routeLayouts();
    const std::size_t choice = in.byte() % (layouts.size() + 1);
    std::vector<Item> items;
    if (choice < layouts.size())
        items = layouts[choice].items;
    else
        for (int count = in.byte() % 16; count > 0; --count)
            items.push_back(static_cast<Item>(in.byte() % itemKinds));

    // The body in up to four post-data elements, which the decoder must read as one sequence.
    std::vector<Xdr::Bytes> elements;
    for (int cuts = in.byte() % 4; cuts > 0; --cuts)
        elements.push_back(in.bytes(in.byte()));
    elements.push_back(in.bytes(in.remaining()));
    std::vector<std::uint8_t> wire;
    for (const auto& element : elements)
        wire.insert(wire.end(), element.begin(), element.end());

    Xdr xdr(elements);
    Reference reference(wire);
    FUZZ_CHECK(xdr.size() == wire.size());
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        std::vector<std::uint8_t> expectedEncoding;
        std::vector<std::uint8_t> encoding;
        std::uint32_t number = 0;
        const auto expected = reference.read(items[i], expectedEncoding);
        const auto read = readWithCodec(xdr, items[i], encoding, number);
        FUZZ_CHECK(xdr.size() == reference.left());
        FUZZ_CHECK(expected.has_value() == read.has_value());
        if (!read)
            break; // the route fails here with the error
        if (items[i] == Item::Bool)
            FUZZ_CHECK((*read)[0] == (reference.word(wire.size() - reference.left() - 4) != 0));
        else
        {
            FUZZ_CHECK(*read == *expected);
            FUZZ_CHECK(encoding == expectedEncoding);
        }
        // The file dialog's count of filter pairs comes from the body.
        if (choice == fileSaveDialogLayout && i == 4)
        {
            const std::size_t pairs = std::min<std::size_t>(number, xdr.size() / 8 + 1);
            items.insert(items.end(), 2 * pairs, Item::String);
            items.push_back(Item::Uint);
        }
    }
    return 0;
}
