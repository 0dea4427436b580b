#include "export/WorkbookZip.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace ondrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;

std::uint32_t Get(const Bytes& b, std::size_t at, int n)
{
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

void Put(Bytes& b, std::uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

bool Inflate(const std::uint8_t* data, std::size_t size, std::size_t expected, std::string& out)
{
    out.assign(expected, '\0');
    z_stream s{};
    if (inflateInit2(&s, -MAX_WBITS) != Z_OK)
        return false;
    s.next_in = const_cast<Bytef*>(data);
    s.avail_in = static_cast<uInt>(size);
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    const int r = inflate(&s, Z_FINISH);
    const bool ok = r == Z_STREAM_END && s.total_out == expected;
    inflateEnd(&s);
    return ok;
}

bool Deflate(const std::string& in, Bytes& out)
{
    z_stream s{};
    if (deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    out.resize(deflateBound(&s, in.size()));
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    s.avail_in = static_cast<uInt>(in.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    const int r = deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return r == Z_STREAM_END;
}

struct Entry {
    std::size_t central; // offset of its central directory record
    std::string name;
    std::uint32_t method, crc, csize, usize, time, date;
    std::size_t dataAt; // offset of its data in the old file
};

} // namespace

bool SetCategoryAxesToText(const std::string& xlsxPath, std::string& reason)
{
    Bytes in;
    {
        std::ifstream f(xlsxPath, std::ios::binary);
        in.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        if (!f.good() && !f.eof()) {
            reason = "zip: cannot be read";
            return false;
        }
    }
    if (in.size() < 22) {
        reason = "zip: too short";
        return false;
    }
    std::size_t end = in.size() - 22;
    while (end > 0 && Get(in, end, 4) != kEndSig)
        --end;
    if (Get(in, end, 4) != kEndSig) {
        reason = "zip: no end record";
        return false;
    }
    const std::uint32_t count = Get(in, end + 10, 2);
    std::size_t at = Get(in, end + 16, 4);

    std::vector<Entry> entries;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (at + 46 > in.size() || Get(in, at, 4) != kCentralSig) {
            reason = "zip: damaged directory";
            return false;
        }
        Entry e{};
        e.central = at;
        e.method = Get(in, at + 10, 2);
        e.time = Get(in, at + 12, 2);
        e.date = Get(in, at + 14, 2);
        e.crc = Get(in, at + 16, 4);
        e.csize = Get(in, at + 20, 4);
        e.usize = Get(in, at + 24, 4);
        const std::size_t nameLen = Get(in, at + 28, 2);
        const std::size_t extraLen = Get(in, at + 30, 2);
        const std::size_t commentLen = Get(in, at + 32, 2);
        const std::size_t local = Get(in, at + 42, 4);
        if (at + 46 + nameLen > in.size() || local + 30 > in.size() || Get(in, local, 4) != kLocalSig) {
            reason = "zip: damaged entry";
            return false;
        }
        e.name.assign(reinterpret_cast<const char*>(&in[at + 46]), nameLen);
        e.dataAt = local + 30 + Get(in, local + 26, 2) + Get(in, local + 28, 2);
        if (e.dataAt + e.csize > in.size()) {
            reason = "zip: damaged entry";
            return false;
        }
        entries.push_back(e);
        at += 46 + nameLen + extraLen + commentLen;
    }

    Bytes out;
    Bytes central;
    for (Entry& e : entries) {
        Bytes data(in.begin() + static_cast<std::ptrdiff_t>(e.dataAt),
                   in.begin() + static_cast<std::ptrdiff_t>(e.dataAt + e.csize));
        if (e.name.rfind("xl/charts/chart", 0) == 0 && e.method == 8) {
            std::string xml;
            if (!Inflate(data.data(), data.size(), e.usize, xml)) {
                reason = "zip: " + e.name + " cannot be inflated";
                return false;
            }
            // Only inside category axes: a date axis keeps its own setting.
            const std::string from = "<c:auto val=\"1\"/>";
            const std::string to = "<c:auto val=\"0\"/>";
            for (std::size_t p = xml.find("<c:catAx>"); p != std::string::npos; p = xml.find("<c:catAx>", p + 1)) {
                const std::size_t close = xml.find("</c:catAx>", p);
                const std::size_t a = xml.find(from, p);
                if (a != std::string::npos && a < close)
                    xml.replace(a, from.size(), to);
            }
            if (!Deflate(xml, data)) {
                reason = "zip: " + e.name + " cannot be deflated";
                return false;
            }
            e.crc = static_cast<std::uint32_t>(
                crc32(0L, reinterpret_cast<const Bytef*>(xml.data()), static_cast<uInt>(xml.size())));
            e.usize = static_cast<std::uint32_t>(xml.size());
            e.csize = static_cast<std::uint32_t>(data.size());
        }
        const std::size_t local = out.size();
        Put(out, kLocalSig, 4);
        Put(out, 20, 2); // version needed
        Put(out, 0, 2);  // flags: sizes are in this header
        Put(out, e.method, 2);
        Put(out, e.time, 2);
        Put(out, e.date, 2);
        Put(out, e.crc, 4);
        Put(out, e.csize, 4);
        Put(out, e.usize, 4);
        Put(out, static_cast<std::uint32_t>(e.name.size()), 2);
        Put(out, 0, 2);
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.insert(out.end(), data.begin(), data.end());

        Put(central, kCentralSig, 4);
        Put(central, Get(in, e.central + 4, 2), 2); // version made by
        Put(central, 20, 2);
        Put(central, 0, 2);
        Put(central, e.method, 2);
        Put(central, e.time, 2);
        Put(central, e.date, 2);
        Put(central, e.crc, 4);
        Put(central, e.csize, 4);
        Put(central, e.usize, 4);
        Put(central, static_cast<std::uint32_t>(e.name.size()), 2);
        Put(central, 0, 2);                          // extra
        Put(central, 0, 2);                          // comment
        Put(central, 0, 2);                          // disk
        Put(central, Get(in, e.central + 36, 2), 2); // internal attributes
        Put(central, Get(in, e.central + 38, 4), 4); // external attributes
        Put(central, static_cast<std::uint32_t>(local), 4);
        central.insert(central.end(), e.name.begin(), e.name.end());
    }
    const std::size_t centralAt = out.size();
    out.insert(out.end(), central.begin(), central.end());
    Put(out, kEndSig, 4);
    Put(out, 0, 2);
    Put(out, 0, 2);
    Put(out, static_cast<std::uint32_t>(entries.size()), 2);
    Put(out, static_cast<std::uint32_t>(entries.size()), 2);
    Put(out, static_cast<std::uint32_t>(central.size()), 4);
    Put(out, static_cast<std::uint32_t>(centralAt), 4);
    Put(out, 0, 2);

    // In place: the file is the workbook's own locked temporary, which takes
    // its name only once it is complete.
    std::ofstream f(xlsxPath, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    f.close();
    if (!f) {
        reason = std::string("write: ") + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace ondrel
