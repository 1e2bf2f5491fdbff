// PNG decoding: chunk walk, inflate, unfiltering, Adam7 and the pixel formats.
#include "png.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace plat {

// ---------------------------------------------------------------------------------------------
// Checksums

namespace {

// Turns the bytes of a PNG file into 0x00RRGGBB pixels and answers damaged input with an empty
// result. walk checks the chunks and gathers header, palette and compressed data; png_size stops
// there, while decode_png goes on to zlib_decompress, whose Inflater fills a buffer limited to the
// exact size the header implies. Each pass is then unfiltered in place before its samples are
// read. Failure travels up as false, -1 or nullopt, and Inflater also latches running out of input
// in failed_.
constexpr std::array<std::uint32_t, 256> make_crc_table()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        // Entry n is the remainder left after shifting the byte n out bit by bit, lowest bit
        // first, so crc32 can take a whole byte per lookup.
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr auto crc_table = make_crc_table();

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> data, std::uint32_t crc)
{
    // Inverting on entry and again on return lets calls be chained: passing the result for one
    // block as `crc` for the next gives the checksum of both joined.
    crc = ~crc;
    for (std::uint8_t b : data)
        crc = crc_table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::uint32_t adler32(std::span<const std::uint8_t> data, std::uint32_t adler)
{
    // The low half is the plain sum of the bytes, the high half the sum of those running sums,
    // which makes the result depend on byte order too.
    std::uint32_t a = adler & 0xFFFF, b = adler >> 16;
    std::size_t i = 0;
    while (i < data.size()) {
        // 5552 is the largest run for which the sums cannot overflow 32 bits.
        const std::size_t run = std::min<std::size_t>(5552, data.size() - i);
        for (std::size_t k = 0; k < run; ++k) {
            a += data[i + k];
            b += a;
        }
        a %= 65521;
        b %= 65521;
        i += run;
    }
    return (b << 16) | a;
}

// ---------------------------------------------------------------------------------------------
// Inflate

namespace {

// The longest code deflate allows. It also fits the 4 bits that a fast entry keeps for the length.
constexpr int max_bits = 15;

// Sets the size of the lookup table, 1024 entries. Longer codes are still decoded, by the
// bit-by-bit path in decode.
constexpr int fast_bits = 10;

// A canonical code is fully described by how many codes each length has (count) and the symbols
// sorted by length, then by value (symbol). The slow path of decode needs only these two; fast is
// a shortcut derived from them.
struct Huffman {
    std::array<std::uint16_t, max_bits + 1> count{};
    std::array<std::uint16_t, 288> symbol{};
    // Codes of up to fast_bits bits, indexed by the next fast_bits input bits (in stream order):
    // symbol << 4 | length, or 0 where a longer code starts.
    std::array<std::uint16_t, 1 << fast_bits> fast{};
};

// Huffman codes arrive with their first bit lowest in the bit buffer, while canonical codes are
// counted with the first bit highest. Reversing 110 of length 3 gives 011, the value seen in the
// buffer.
std::uint32_t reverse_bits(std::uint32_t code, int length)
{
    std::uint32_t r = 0;
    for (int i = 0; i < length; ++i) {
        r = (r << 1) | (code & 1);
        code >>= 1;
    }
    return r;
}

void build_fast(Huffman& h)
{
    h.fast.fill(0);
    // Canonical codes of one length are consecutive numbers, and going one length up doubles the
    // next free code. Walking symbol in its sorted order therefore meets each code with its
    // symbol.
    std::uint32_t code = 0;
    int index = 0;
    for (int len = 1; len <= fast_bits; ++len) {
        for (int k = 0; k < h.count[len]; ++k, ++code, ++index) {
            const std::uint32_t reversed = reverse_bits(code, len);
            const auto entry = static_cast<std::uint16_t>(h.symbol[index] << 4 | len);
            // The bits above a short code belong to whatever follows, so every index ending in the
            // code gets the entry. A code of length 2 reversed to 01 fills 1, 5, 9 and so on, 256
            // of the 1024 entries.
            for (std::uint32_t fill = reversed; fill < (1u << fast_bits); fill += 1u << len)
                h.fast[fill] = entry;
        }
        code <<= 1;
    }
}

// Builds a canonical Huffman decoder from code lengths. Returns the number of unused codes
// (0 for a complete code), or -1 for an over-subscribed one.
int build(Huffman& h, const std::uint8_t* lengths, int n)
{
    h.count.fill(0);
    h.fast.fill(0);
    for (int s = 0; s < n; ++s)
        h.count[lengths[s]]++;
    if (h.count[0] == n) return 0;  // no codes: complete, but decoding anything fails
    // Counts the codes still free at the current length: each step doubles them and takes away
    // those used. Lengths {2, 1, 3, 3} give 1, 1, then 0, a complete code; three codes of length 1
    // would go below 0.
    int left = 1;
    for (int len = 1; len <= max_bits; ++len) {
        left <<= 1;
        left -= h.count[len];
        if (left < 0) return -1;
    }
    // Where each length's symbols start in the sorted table. For lengths {2, 1, 3, 3} the starts
    // are 0, 1 and 2 for lengths 1, 2 and 3, and symbol becomes {1, 0, 2, 3}. Length 0 means the
    // symbol is unused and is skipped.
    std::array<std::uint16_t, max_bits + 1> offs{};
    for (int len = 1; len < max_bits; ++len)
        offs[len + 1] = offs[len] + h.count[len];
    for (int s = 0; s < n; ++s)
        if (lengths[s] != 0) h.symbol[offs[lengths[s]]++] = static_cast<std::uint16_t>(s);
    build_fast(h);
    return left;
}

// Largest output buffer allocated before any output is produced.
constexpr std::size_t max_initial_output = std::size_t{64} << 20;

// Decodes one deflate stream. Input flows through a 64-bit buffer, lowest bit first, and output is
// appended to out_, which also serves as the window that back references copy from. size_ <=
// out_.size() <= limit_ holds throughout decoding. Call run once, and use output and consumed only
// if it succeeds.
class Inflater {
public:
    // The output buffer starts at the limit (for a PNG, the exact size of its data) so that it is
    // neither copied nor faulted in twice while growing, but never beyond what deflate can
    // expand the input to (at most 1032 bytes per input byte): a forged limit costs nothing.
    Inflater(std::span<const std::uint8_t> in, std::size_t limit) : in_(in), limit_(limit)
    {
        constexpr std::size_t max_expansion = 1032;
        // 100 input bytes allow 101 * 1032 = 104232 bytes at the start. The comparison keeps the
        // product from overflowing, and room can still grow the buffer later where
        // max_initial_output was the smallest bound.
        const std::size_t most =
            in.size() < SIZE_MAX / max_expansion - 1 ? (in.size() + 1) * max_expansion : SIZE_MAX;
        out_.resize(std::min({limit, most, max_initial_output}));
    }

    bool run()
    {
        int last = 0;
        do {
            last = bits(1);
            const int type = bits(2);
            // Must come before the switch: bits returns 0 when the input runs out, which would
            // otherwise read as a stored block.
            if (failed_) return false;
            bool ok = false;
            switch (type) {
            case 0: ok = stored(); break;
            case 1: ok = fixed(); break;
            case 2: ok = dynamic(); break;
            default: ok = false; break;
            }
            if (!ok || failed_) return false;
        } while (!last);
        return true;
    }

    std::vector<std::uint8_t>& output()
    {
        // Cuts off the part that was allocated ahead but never written. The reference lets the
        // caller move the buffer out instead of copying it.
        out_.resize(size_);
        return out_;
    }
    // Bytes of input consumed so far (a partial byte counts as consumed; bytes read ahead do not).
    std::size_t consumed() const { return pos_ - static_cast<std::size_t>(bitcnt_ / 8); }

private:
    void refill()
    {
        // Stopping above 56 bits guarantees that another whole byte fits in the 64. At the end of
        // the input fewer bits remain and the ones above bitcnt_ are 0, so callers must compare
        // with bitcnt_ before trusting them.
        while (bitcnt_ <= 56 && pos_ < in_.size()) {
            bitbuf_ |= std::uint64_t{in_[pos_++]} << bitcnt_;
            bitcnt_ += 8;
        }
    }

    int bits(int need)
    {
        // Refills only when short, and a request that still cannot be met sets failed_ for good.
        // The 0 returned then looks like a real value, so callers check failed_ before acting on
        // it. A request for 0 bits succeeds and gives 0.
        if (bitcnt_ < need) {
            refill();
            if (bitcnt_ < need) {
                failed_ = true;
                return 0;
            }
        }
        const auto val = static_cast<int>(bitbuf_ & ((std::uint64_t{1} << need) - 1));
        bitbuf_ >>= need;
        bitcnt_ -= need;
        return val;
    }

    // Makes room for n more output bytes, growing the buffer geometrically up to the limit.
    bool room(std::size_t n)
    {
        // Written as a subtraction so that a large n cannot overflow; size_ never exceeds limit_.
        // Exceeding the limit fails the whole stream rather than cutting it short.
        if (limit_ - size_ < n) return false;
        if (out_.size() - size_ < n) {
            // The growth is capped at limit_, which the check above showed to be enough for n more
            // bytes.
            const std::size_t want = std::max({size_ + n, out_.size() * 2, std::size_t{1} << 16});
            out_.resize(std::min(want, limit_));
        }
        return true;
    }

    bool put(std::uint8_t b)
    {
        if (size_ == out_.size() && !room(1)) return false;
        out_[size_++] = b;
        return true;
    }

    bool stored()
    {
        // Back to a byte boundary: drop the partial byte, give back the whole bytes read ahead.
        pos_ -= static_cast<std::size_t>(bitcnt_ / 8);
        // refill adds bytes with |=, so leftover bits would corrupt the next ones. Example: after
        // 8 bytes are read and the 3 header bits taken, 61 bits remain, 7 whole bytes go back and
        // pos_ is 1.
        bitbuf_ = 0;
        bitcnt_ = 0;
        if (in_.size() - pos_ < 4) return false;
        const unsigned len = in_[pos_] | (in_[pos_ + 1] << 8);
        const unsigned nlen = in_[pos_ + 2] | (in_[pos_ + 3] << 8);
        pos_ += 4;
        // The length is stored twice, the second time with all 16 bits inverted, and a mismatch
        // means damaged data.
        if (len != (~nlen & 0xFFFF)) return false;
        if (in_.size() - pos_ < len) return false;
        // An empty stored block is valid and adds no output.
        if (len == 0) return true;
        if (!room(len)) return false;
        std::memcpy(out_.data() + size_, in_.data() + pos_, len);
        size_ += len;
        pos_ += len;
        return true;
    }

    int decode(const Huffman& h)
    {
        if (bitcnt_ < fast_bits) refill();
        // Looks up the next 10 bits at once; the entry holds the symbol and how many of those bits
        // its code really uses, and only that many are consumed.
        const std::uint16_t entry = h.fast[bitbuf_ & ((1u << fast_bits) - 1)];
        const int length = entry & 15;
        // Near the end of the input the index is padded with zero bits, so a match may be longer
        // than what is left. Such a match goes to the slow path, where bits reports the failure.
        if (entry != 0 && length <= bitcnt_) {
            bitbuf_ >>= length;
            bitcnt_ -= length;
            return entry >> 4;
        }
        // A code longer than the table, or the end of the input: one bit at a time.
        int code = 0, first = 0, index = 0;
        // `first` is the first code of this length and `index` its place in symbol. With lengths
        // {2, 1, 3, 3} the bits 110 pass lengths 1 and 2; at length 3 code and first are both 6
        // and index is 2, which gives symbol[2] = 2.
        for (int len = 1; len <= max_bits; ++len) {
            code |= bits(1);
            if (failed_) return -1;
            const int count = h.count[len];
            if (code - count < first) return h.symbol[index + (code - first)];
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
        }
        return -1;  // ran out of codes
    }

    bool codes(const Huffman& lencode, const Huffman& distcode)
    {
        // Length and distance symbols each name a base value and a number of extra bits to add to
        // it. Symbol 265 becomes index 8: base 11 with 1 extra bit, so a length of 11 or 12.
        static constexpr std::uint16_t lbase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                    15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                    67, 83, 99, 115, 131, 163, 195, 227, 258};
        static constexpr std::uint8_t lext[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static constexpr std::uint16_t dbase[30] = {
            1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
            193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        static constexpr std::uint8_t dext[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                  6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        for (;;) {
            int symbol = decode(lencode);
            if (symbol < 0) return false;
            if (symbol < 256) {
                if (!put(static_cast<std::uint8_t>(symbol))) return false;
            } else if (symbol == 256) {
                return true;
            } else {
                symbol -= 257;
                // The fixed code can produce 286 and 287, which have no entry in the tables.
                if (symbol >= 29) return false;
                const std::size_t len = lbase[symbol] + static_cast<std::size_t>(bits(lext[symbol]));
                const int dsym = decode(distcode);
                if (dsym < 0 || dsym >= 30) return false;
                const std::size_t dist = dbase[dsym] + static_cast<std::size_t>(bits(dext[dsym]));
                // One check covers both reads of extra bits above, which give 0 when the input
                // ends.
                if (failed_) return false;
                if (dist > size_) return false;  // reaches before the start
                if (!room(len)) return false;
                // Taken only after room, which may move the buffer and leave earlier pointers
                // dangling.
                std::uint8_t* to = out_.data() + size_;
                const std::uint8_t* from = to - dist;
                if (dist >= len) {
                    std::memcpy(to, from, len);
                } else {
                    // Must run forwards byte by byte, since later bytes read what earlier ones
                    // wrote. With dist 1 and len 5 the last byte is repeated five times.
                    for (std::size_t k = 0; k < len; ++k)
                        to[k] = from[k];  // overlapping: repeats
                }
                size_ += len;
            }
        }
    }

    bool fixed()
    {
        // The fixed code lengths never vary, so the tables are built on first use and shared by
        // all later blocks.
        static const auto tables = [] {
            std::pair<Huffman, Huffman> t;
            std::array<std::uint8_t, 288> lengths{};
            int s = 0;
            for (; s < 144; ++s)
                lengths[s] = 8;
            for (; s < 256; ++s)
                lengths[s] = 9;
            for (; s < 280; ++s)
                lengths[s] = 7;
            for (; s < 288; ++s)
                lengths[s] = 8;
            build(t.first, lengths.data(), 288);
            std::array<std::uint8_t, 30> dl{};
            dl.fill(5);
            // 30 of the 32 possible 5-bit codes are used, so build reports an incomplete code and
            // its result is ignored here. The two spare codes make decode return -1.
            build(t.second, dl.data(), 30);
            return t;
        }();
        return codes(tables.first, tables.second);
    }

    bool dynamic()
    {
        // The lengths of the 19 code-length symbols come in this order, with the tail left out
        // when it is all zero; ncode says how many are present.
        static constexpr std::uint8_t order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                   11, 4,  12, 3, 13, 2, 14, 1, 15};
        const int nlen = bits(5) + 257;
        const int ndist = bits(5) + 1;
        const int ncode = bits(4) + 4;
        if (failed_ || nlen > 286 || ndist > 30) return false;

        // Used twice: first for the 19 code-length lengths, then, once lencode is built from them,
        // for up to 286 + 30 = 316 literal and distance lengths.
        std::array<std::uint8_t, 320> lengths{};
        int index = 0;
        for (; index < ncode; ++index)
            lengths[order[index]] = static_cast<std::uint8_t>(bits(3));
        for (; index < 19; ++index)
            lengths[order[index]] = 0;
        if (failed_) return false;
        Huffman lencode, distcode;
        if (build(lencode, lengths.data(), 19) != 0) return false;  // must be complete

        index = 0;
        // Literal and distance lengths form one sequence, so a repeat may run across the border
        // between them. lencode still decodes the lengths here and is rebuilt for the literals
        // afterwards.
        while (index < nlen + ndist) {
            int symbol = decode(lencode);
            if (symbol < 0) return false;
            if (symbol < 16) {
                lengths[index++] = static_cast<std::uint8_t>(symbol);
                continue;
            }
            std::uint8_t len = 0;
            int repeat = 0;
            // 16 repeats the previous length 3 to 6 times, and so needs one before it; 17 writes 3
            // to 10 zeros and 18 writes 11 to 138.
            if (symbol == 16) {
                if (index == 0) return false;
                len = lengths[index - 1];
                repeat = 3 + bits(2);
            } else if (symbol == 17) {
                repeat = 3 + bits(3);
            } else {
                repeat = 11 + bits(7);
            }
            // Checked before writing, so a repeat can neither pass the announced count nor leave
            // the array.
            if (failed_ || index + repeat > nlen + ndist) return false;
            while (repeat--)
                lengths[index++] = len;
        }
        if (lengths[256] == 0) return false;  // no end-of-block code

        // Incomplete codes are allowed only when they hold a single symbol.
        int err = build(lencode, lengths.data(), nlen);
        if (err < 0 || (err > 0 && nlen - lencode.count[0] != 1)) return false;
        err = build(distcode, lengths.data() + nlen, ndist);
        if (err < 0 || (err > 0 && ndist - distcode.count[0] != 1)) return false;
        return codes(lencode, distcode);
    }

    std::span<const std::uint8_t> in_;
    std::size_t limit_;
    std::size_t pos_ = 0;
    std::uint64_t bitbuf_ = 0;
    int bitcnt_ = 0;
    bool failed_ = false;
    std::vector<std::uint8_t> out_;  // grown ahead; the first size_ bytes are the output
    std::size_t size_ = 0;
};

}  // namespace

// Checks the two header bytes, inflates the rest and compares the output with the Adler-32 stored
// behind it. Output longer than `limit` fails; shorter output is returned, so a caller that needs
// an exact size must compare it.
std::optional<std::vector<std::uint8_t>> zlib_decompress(std::span<const std::uint8_t> data,
                                                         std::size_t limit)
{
    // Two header bytes and the four checksum bytes are the least there can be.
    if (data.size() < 6) return std::nullopt;
    const unsigned cmf = data[0], flg = data[1];
    if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7) return std::nullopt;  // deflate, window <= 32K
    // The second byte is chosen so that both, read as one big-endian number, divide by 31: 0x78
    // 0x9C is 30876 = 31 * 996.
    if (((cmf << 8) | flg) % 31 != 0) return std::nullopt;
    if (flg & 0x20) return std::nullopt;  // preset dictionary: not used by PNG
    Inflater inflater(data.subspan(2), limit);
    if (!inflater.run()) return std::nullopt;
    const std::size_t end = 2 + inflater.consumed();
    if (data.size() - end < 4) return std::nullopt;
    const std::uint32_t expected =
        (std::uint32_t{data[end]} << 24) | (data[end + 1] << 16) | (data[end + 2] << 8) | data[end + 3];
    if (adler32(inflater.output()) != expected) return std::nullopt;
    return std::move(inflater.output());
}

// ---------------------------------------------------------------------------------------------
// PNG

namespace {

// Reads a big-endian number. The caller must make sure that four bytes are there.
std::uint32_t be32(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// channels stays 0 until valid_header derives it from colour, so the two size methods mean nothing
// before that.
struct Header {
    std::uint32_t width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    int channels = 0;
    int bits_per_pixel() const { return depth * channels; }
    // Bytes of one filtered row of a w-pixel-wide image, without the filter byte.
    std::size_t row_bytes(std::uint32_t w) const
    {
        // Rounds up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes.
        return (static_cast<std::size_t>(w) * static_cast<std::size_t>(bits_per_pixel()) + 7) / 8;
    }
};

// Accepts only the pairs of colour type and depth that PNG defines, and fills in channels. The
// side and pixel limits bound what decode_png later allocates; the product is taken in 64 bits so
// it cannot wrap.
bool valid_header(Header& h)
{
    switch (h.colour) {
    case 0: h.channels = 1; break;
    case 2: h.channels = 3; break;
    case 3: h.channels = 1; break;
    case 4: h.channels = 2; break;
    case 6: h.channels = 4; break;
    default: return false;
    }
    const int d = h.depth;
    const bool depth_ok = (h.colour == 0 && (d == 1 || d == 2 || d == 4 || d == 8 || d == 16)) ||
                          (h.colour == 3 && (d == 1 || d == 2 || d == 4 || d == 8)) ||
                          ((h.colour == 2 || h.colour == 4 || h.colour == 6) && (d == 8 || d == 16));
    if (!depth_ok) return false;
    if (h.width == 0 || h.height == 0 || h.width > max_png_side || h.height > max_png_side) return false;
    if (std::uint64_t{h.width} * h.height > max_png_pixels) return false;
    return h.interlace == 0 || h.interlace == 1;
}

// A grid of pixels within the picture: the first column and row, then the steps between columns
// and rows.
struct Pass {
    int x0, y0, dx, dy;
};
constexpr Pass adam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
constexpr Pass whole = {0, 0, 1, 1};

std::uint32_t pass_size(std::uint32_t full, int start, int step)
{
    // Rounds up, and gives 0 when the grid starts beyond the edge. For start 4 and step 8, a width
    // of 5 gives (5 - 4 + 7) / 8 = 1 and a width of 4 gives 0.
    return full > static_cast<std::uint32_t>(start) ? (full - start + step - 1) / step : 0;
}

int paeth(int a, int b, int c)
{
    // Picks whichever of left, up and upper left is nearest to a + b - c; ties prefer a, then b.
    // For 10, 20 and 15 the estimate is 15, so c wins.
    const int p = a + b - c;
    const int pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Undoes the row filters of one pass in place. `rows` holds h rows of 1 + stride bytes.
bool unfilter(std::uint8_t* rows, std::uint32_t h, std::size_t stride, int bpp_bytes)
{
    // Null for the first row of a pass, where the row above counts as zeros.
    std::uint8_t* prev = nullptr;
    for (std::uint32_t y = 0; y < h; ++y) {
        std::uint8_t* row = rows + y * (stride + 1);
        const int filter = row[0];
        std::uint8_t* cur = row + 1;
        const std::size_t bpp = static_cast<std::size_t>(bpp_bytes);
        switch (filter) {
        case 0: break;
        case 1:
            // The first pixel has no left neighbour and stays as it is. Sums wrap modulo 256, as
            // the filter's differences did.
            for (std::size_t i = bpp; i < stride; ++i)
                cur[i] = static_cast<std::uint8_t>(cur[i] + cur[i - bpp]);
            break;
        case 2:
            if (prev)
                for (std::size_t i = 0; i < stride; ++i)
                    cur[i] = static_cast<std::uint8_t>(cur[i] + prev[i]);
            break;
        case 3:
            for (std::size_t i = 0; i < stride; ++i) {
                const int left = i >= bpp ? cur[i - bpp] : 0;
                const int up = prev ? prev[i] : 0;
                cur[i] = static_cast<std::uint8_t>(cur[i] + ((left + up) >> 1));
            }
            break;
        case 4:
            for (std::size_t i = 0; i < stride; ++i) {
                const int left = i >= bpp ? cur[i - bpp] : 0;
                const int up = prev ? prev[i] : 0;
                const int ul = (prev && i >= bpp) ? prev[i - bpp] : 0;
                cur[i] = static_cast<std::uint8_t>(cur[i] + paeth(left, up, ul));
            }
            break;
        default: return false;
        }
        // The next row builds on the restored bytes of this one, so rows must be undone from top
        // to bottom.
        prev = cur;
    }
    return true;
}

// Reads sample `index` of a packed row (depth 1, 2, 4, 8 or 16; 16-bit samples keep their
// high byte).
int sample(const std::uint8_t* row, std::size_t index, int depth)
{
    switch (depth) {
    case 8: return row[index];
    case 16: return row[index * 2];
    default: {
        // Pixels are packed from the high bits down. At depth 2, index 5 starts at bit 10: byte 1,
        // shift 8 - 2 - 2 = 4.
        const std::size_t bit = index * static_cast<std::size_t>(depth);
        const int shift = 8 - depth - static_cast<int>(bit % 8);
        return (row[bit / 8] >> shift) & ((1 << depth) - 1);
    }
    }
}

// The chunks of a PNG file, checked: the signature, every chunk's length and CRC, the header
// first and sound, no unknown critical chunk, image data, a palette where the colour type needs
// one, and the end chunk. What decoding needs of them is kept.
struct Chunks {
    Header h;
    std::array<std::uint32_t, 256> palette{};
    int palette_size = 0;
    std::vector<std::uint8_t> idat;  // the chunks' data joined, when there are several
    // Points into the file or into idat, so the file's bytes must outlive this, and a copy would
    // still refer to the original's idat.
    std::span<const std::uint8_t> data;
};

bool walk(std::span<const std::uint8_t> file, Chunks& c)
{
    static constexpr std::uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (file.size() < 8 || std::memcmp(file.data(), signature, 8) != 0) return false;

    Header& h = c.h;
    auto& palette = c.palette;
    int& palette_size = c.palette_size;
    std::vector<std::uint8_t>& idat = c.idat;
    bool have_header = false, have_end = false;
    std::span<const std::uint8_t> first_idat;
    int idat_chunks = 0;

    std::size_t pos = 8;
    while (!have_end) {
        // A chunk takes at least 12 bytes: length, type and checksum. Running out before IEND
        // fails here.
        if (file.size() - pos < 12) return false;
        const std::uint32_t length = be32(&file[pos]);
        // Compares with what is left instead of adding to pos, so a huge length cannot overflow
        // the sum.
        if (length > 0x7FFFFFFFu || file.size() - pos - 12 < length) return false;
        const std::uint8_t* type = &file[pos + 4];
        const auto body = file.subspan(pos + 8, length);
        const std::uint32_t stored_crc = be32(&file[pos + 8 + length]);
        // The checksum covers the type and the body but not the length field.
        if (crc32(file.subspan(pos + 4, length + 4)) != stored_crc) return false;
        pos += 12 + static_cast<std::size_t>(length);

        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (have_header || length != 13) return false;
            h.width = be32(body.data());
            h.height = be32(body.data() + 4);
            h.depth = body[8];
            h.colour = body[9];
            h.interlace = body[12];
            if (body[10] != 0 || body[11] != 0 || !valid_header(h)) return false;
            have_header = true;
        } else if (!have_header) {
            return false;  // IHDR must come first
        } else if (std::memcmp(type, "PLTE", 4) == 0) {
            if (length % 3 != 0 || length / 3 > 256 || length == 0) return false;
            palette_size = static_cast<int>(length / 3);
            for (int i = 0; i < palette_size; ++i)
                palette[i] = (std::uint32_t{body[i * 3]} << 16) | (std::uint32_t{body[i * 3 + 1]} << 8) |
                             body[i * 3 + 2];
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            if (idat_chunks++ == 0) {
                first_idat = body;  // the usual single chunk is inflated where it lies
            } else {
                // Only when a second chunk appears is the first one copied, so that all the pieces
                // lie in one buffer for inflating.
                if (idat_chunks == 2) idat.assign(first_idat.begin(), first_idat.end());
                idat.insert(idat.end(), body.begin(), body.end());
            }
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            have_end = true;
        } else if ((type[0] & 0x20) == 0) {
            return false;  // an unknown critical chunk
        }
    }
    c.data = idat_chunks > 1 ? std::span<const std::uint8_t>(idat) : first_idat;
    if (!have_header || c.data.empty()) return false;
    if (h.colour == 3 && palette_size == 0) return false;
    return true;
}

}  // namespace

std::optional<PngSize> png_size(std::span<const std::uint8_t> file)
{
    Chunks c;
    // Reads every chunk and checksum but inflates nothing, so a file accepted here can still fail
    // in decode_png.
    if (!walk(file, c)) return std::nullopt;
    return PngSize{static_cast<int>(c.h.width), static_cast<int>(c.h.height)};
}

std::optional<Picture> decode_png(std::span<const std::uint8_t> file)
{
    Chunks c;
    if (!walk(file, c)) return std::nullopt;
    const Header& h = c.h;
    const auto& palette = c.palette;
    const int palette_size = c.palette_size;
    const std::span<const std::uint8_t> data = c.data;

    // The exact size of the filtered data, pass by pass.
    const int passes = h.interlace ? 7 : 1;
    // Every row adds one filter byte. An 8 by 8 picture of 8-bit RGB takes 8 * 25 = 200 bytes, or
    // 207 when interlaced, where the passes have 15 rows. Empty passes have no rows at all.
    std::size_t total = 0;
    for (int p = 0; p < passes; ++p) {
        const Pass& ps = h.interlace ? adam7[p] : whole;
        const std::uint32_t pw = pass_size(h.width, ps.x0, ps.dx), ph = pass_size(h.height, ps.y0, ps.dy);
        if (pw && ph) total += static_cast<std::size_t>(ph) * (1 + h.row_bytes(pw));
    }
    auto raw = zlib_decompress(data, total);
    // Data that ends early is rejected too, so the loops below can rely on every row being
    // present.
    if (!raw || raw->size() != total) return std::nullopt;

    Picture pic;
    pic.width = static_cast<int>(h.width);
    pic.height = static_cast<int>(h.height);
    set_black(pic.pixels, static_cast<std::size_t>(h.width) * h.height);

    // Filters work on bytes, so pixels smaller than a byte take the byte before as their left
    // neighbour.
    const int bpp_bytes = std::max(1, h.bits_per_pixel() / 8);
    // Spreads small depths over 0 to 255: the factor is 255, 85 or 17 for depths 1, 2 and 4.
    // 16-bit samples are already cut to their high byte and need none.
    const int grey_scale = h.depth < 8 ? 255 / ((1 << h.depth) - 1) : 1;
    std::size_t offset = 0;
    for (int p = 0; p < passes; ++p) {
        const Pass& ps = h.interlace ? adam7[p] : whole;
        const std::uint32_t pw = pass_size(h.width, ps.x0, ps.dx), ph = pass_size(h.height, ps.y0, ps.dy);
        if (!pw || !ph) continue;
        const std::size_t stride = h.row_bytes(pw);
        std::uint8_t* rows = raw->data() + offset;
        if (!unfilter(rows, ph, stride, bpp_bytes)) return std::nullopt;
        offset += static_cast<std::size_t>(ph) * (stride + 1);

        for (std::uint32_t y = 0; y < ph; ++y) {
            const std::uint8_t* row = rows + y * (stride + 1) + 1;
            // Row y of the pass lands on row y0 + y * dy of the picture, and the inner loops place
            // columns the same way.
            std::uint32_t* out = pic.pixels.data() + static_cast<std::size_t>(ps.y0 + y * ps.dy) * h.width;
            if (h.depth == 8 && (h.colour == 2 || h.colour == 6)) {  // the common case
                for (std::uint32_t x = 0; x < pw; ++x) {
                    // channels is 4 with alpha, which is stepped over and not read.
                    const std::uint8_t* px = row + static_cast<std::size_t>(x) * h.channels;
                    out[ps.x0 + x * ps.dx] =
                        (std::uint32_t{px[0]} << 16) | (std::uint32_t{px[1]} << 8) | px[2];
                }
                continue;
            }
            for (std::uint32_t x = 0; x < pw; ++x) {
                std::uint32_t rgb = 0;
                const std::size_t s = static_cast<std::size_t>(x) * h.channels;
                switch (h.colour) {
                case 0:
                case 4: {
                    // For colour 4 each pixel has two samples, and s points at the grey one; alpha
                    // is left out.
                    const std::uint32_t g = static_cast<std::uint32_t>(sample(row, s, h.depth) * grey_scale);
                    rgb = (g << 16) | (g << 8) | g;
                    break;
                }
                case 3: {
                    const int index = sample(row, s, h.depth);
                    // The palette may be shorter than the depth can address, and an index past its
                    // end fails the whole picture.
                    if (index >= palette_size) return std::nullopt;
                    rgb = palette[index];
                    break;
                }
                default:  // 2, 6
                    rgb = (static_cast<std::uint32_t>(sample(row, s, h.depth)) << 16) |
                          (static_cast<std::uint32_t>(sample(row, s + 1, h.depth)) << 8) |
                          static_cast<std::uint32_t>(sample(row, s + 2, h.depth));
                    break;
                }
                out[ps.x0 + x * ps.dx] = rgb;
            }
        }
    }
    return pic;
}

}  // namespace plat
