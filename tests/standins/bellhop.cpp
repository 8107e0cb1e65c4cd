// Stand-in for the outside ray and beam program Bellhop, for tests. Tests run it under the name
// "bellhop.exe" (a link to this program).
//
// Called as `bellhop <base>`: reads "<base>.env" the way Bellhop reads it (list-directed: each read
// starts on a new line, quoted strings are one value, "/" ends a list early and the rest of the line is
// skipped; a list of N > 2 values given as "first last /" is filled evenly), the sound-speed profile up
// to the floor depth of the mesh line, the bottom option with "<base>.bty" ('~') or "<base>.brc" ('F'),
// source and receiver lists, run type, beam fan, step and box. It writes the print file "<base>.prt"
// (ending with a "CPU Time" line; its first line before anything else) and, by the run letter, "<base>.shd"
// (C, I, S; the direct path's field),
// "<base>.ray" (R) or the binary arrivals file "<base>.arr" (a) as Fortran sequential records framed by
// 4-byte length markers.
//
// Physics, simple enough to check by hand: isovelocity water of the first profile speed c between a flat
// surface at 0 and a flat floor at the mesh line's depth D. Arrivals come from image sources: the receiver
// mirrored in both boundaries, z' = 2kD + zr or 2kD - zr; the straight line from the source to z' crosses
// the planes z = mD between them, each even m a surface reflection and each odd m a floor reflection.
// Every path with at most 5 reflections at each boundary whose launch angle lies in the beam fan is an
// arrival: amplitude (1/L) |Rb|^b, phase 180 s + phase(Rb) b degrees (the surface reflects with -1; Rb from
// the ".brc" table at the grazing angle), delay L / c, source angle atan2(z' - zs, r) (degrees, positive
// down), receiver angle the same times (-1)^(s+b). Arrivals are written by launch angle.
//
// TALV_BELLHOP_STANDIN_MODE selects the behaviour:
//   good (or unset)   success
//   exit              writes every file, then ends with exit code 3
//   fatal             the print file holds "FATAL ERROR" (no "CPU Time"); output written
//   fatal_after_cpu   the print file holds "CPU Time" and after it "FATAL ERROR"
//   nooutput          print file only; no ".shd", ".ray" or ".arr"
//   noprt             output but no print file
//   truncated         the arrivals file is cut 20 bytes before its end
//   badheader         the first record of the arrivals file is "'3D'"
//   many              the first cell holds 201 arrivals (the direct path repeated)
//   range32           receiver ranges stored as 32-bit floats
//   bracketing        every path written as the two beams that bracket the receiver (Bracketing)
//   slow              success, after four seconds (a run still computing when another is stopped)
//   hang              writes the print file's first line and 64 zero bytes of its result, then sleeps
//                     ten minutes (a run that does not end by itself)
//   nanfield          the first pressure of the shade file is not a number
//   zerofield         every pressure of the shade file is 0 (as Bellhop's field for a source it moved
//                     onto a boundary)
// TALV_BELLHOP_STANDIN_ARGS names a file to which each argument is appended, one per line;
// TALV_BELLHOP_STANDIN_CWD one to which the working folder it was started in is appended.
// Like Bellhop, it keeps its file root in 80 characters: a longer root is cut there (and the files it
// reads and writes are named by the cut root).
// An input the stand-in cannot read writes "FATAL ERROR" and a reason into the print file.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{

std::string Env(const char* name, const char* fallback)
{
    const char* v = std::getenv(name);
    return v != nullptr ? std::string(v) : std::string(fallback);
}

struct Fatal : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// List-directed reading of a text file, line by line.
class ListReader
{
public:
    explicit ListReader(const std::string& text)
    {
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
        {
            m_Lines.push_back(line);
        }
    }

    // Up to n values starting on the next line; "/" ends the list, the rest of the last line is skipped.
    std::vector<std::string> Read(std::size_t n, const std::string& what)
    {
        std::vector<std::string> values;
        while (values.size() < n)
        {
            if (m_Line >= m_Lines.size())
            {
                throw Fatal("end of file while reading " + what);
            }
            const std::string& line = m_Lines[m_Line++];
            std::size_t i = 0;
            bool ended = false;
            while (i < line.size() && values.size() < n)
            {
                const char ch = line[i];
                if (ch == ' ' || ch == '\t' || ch == ',' || ch == '\r')
                {
                    ++i;
                }
                else if (ch == '/')
                {
                    ended = true;
                    break;
                }
                else if (ch == '\'' || ch == '"')
                {
                    const std::size_t close = line.find(ch, i + 1);
                    if (close == std::string::npos)
                    {
                        throw Fatal("unclosed string while reading " + what);
                    }
                    values.push_back(line.substr(i + 1, close - i - 1));
                    i = close + 1;
                }
                else
                {
                    std::size_t j = i;
                    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != ',' &&
                           line[j] != '/')
                    {
                        ++j;
                    }
                    values.push_back(line.substr(i, j - i));
                    i = j;
                }
            }
            if (ended)
            {
                break;
            }
        }
        return values;
    }

    double Number(const std::string& what) { return ToNumber(Read(1, what).at(0), what); }

    static double ToNumber(const std::string& text, const std::string& what)
    {
        std::istringstream in(text);
        double v = 0;
        if (!(in >> v) || !in.eof())
        {
            throw Fatal("'" + text + "' is not a number in " + what);
        }
        return v;
    }

    // A count and its list; "first last /" fills a longer list evenly.
    std::vector<double> CountedList(const std::string& what)
    {
        const double count = Number(what + " count");
        if (!(count >= 1 && count <= 1e6))
        {
            throw Fatal("bad " + what + " count");
        }
        const auto n = static_cast<std::size_t>(count);
        std::vector<double> values;
        for (const std::string& v : Read(n, what))
        {
            values.push_back(ToNumber(v, what));
        }
        if (values.empty())
        {
            throw Fatal("no " + what);
        }
        if (values.size() == 2 && n > 2)
        {
            const double first = values[0];
            const double step = (values[1] - first) / static_cast<double>(n - 1);
            values.resize(n);
            for (std::size_t i = 0; i < n; ++i)
            {
                values[i] = first + static_cast<double>(i) * step;
            }
        }
        else if (values.size() < n)
        {
            values.resize(n, values.back());
        }
        return values;
    }

private:
    std::vector<std::string> m_Lines;
    std::size_t m_Line = 0;
};

std::string ReadFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
    {
        throw Fatal("cannot open " + name);
    }
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct SInput
{
    std::string title;
    double frequency = 0;
    double depth = 0;
    double speed = 0;
    std::string bottomOption;
    bool volumeAttenuation = false;
    std::vector<double> brcAngles, brcMagnitudes, brcPhases;
    std::vector<double> sourceDepths, receiverDepths, receiverRanges;
    std::string runType;
    std::vector<double> angles;
    double step = 0, zBox = 0, rBox = 0;
};

void ReadBrc(const std::string& name, SInput& in)
{
    ListReader brc(ReadFile(name));
    const double rows = brc.Number("reflection table count");
    if (!(rows >= 2 && rows <= 100000))
    {
        throw Fatal("bad reflection table count");
    }
    for (int i = 0; i < static_cast<int>(rows); ++i)
    {
        const auto v = brc.Read(3, "reflection table row");
        if (v.size() != 3)
        {
            throw Fatal("short reflection table row");
        }
        in.brcAngles.push_back(ListReader::ToNumber(v[0], "reflection angle"));
        in.brcMagnitudes.push_back(ListReader::ToNumber(v[1], "reflection magnitude"));
        in.brcPhases.push_back(ListReader::ToNumber(v[2], "reflection phase"));
    }
}

// Bellhop refuses ranges that do not increase and a floor below the deepest point of the sound-speed
// profile.
void ReadBty(const std::string& name, double floorDepth)
{
    ListReader bty(ReadFile(name));
    bty.Read(1, "bathymetry kind");
    const double points = bty.Number("bathymetry point count");
    if (!(points >= 1 && points <= 1e6))
    {
        throw Fatal("bad bathymetry point count");
    }
    double lastRange = 0;
    for (int i = 0; i < static_cast<int>(points); ++i)
    {
        const auto point = bty.Read(2, "bathymetry point");
        if (point.size() != 2)
        {
            throw Fatal("short bathymetry point");
        }
        const double range = ListReader::ToNumber(point[0], "bathymetry range");
        if (i > 0 && !(range > lastRange))
        {
            throw Fatal("Bathymetry ranges are not monotonically increasing");
        }
        lastRange = range;
        if (ListReader::ToNumber(point[1], "bathymetry depth") > floorDepth)
        {
            throw Fatal("Bathymetry drops below lowest point in the sound speed profile");
        }
    }
}

SInput ReadEnv(const std::string& base)
{
    ListReader env(ReadFile(base + ".env"));
    SInput in;
    in.title = env.Read(1, "title").at(0);
    in.frequency = env.Number("frequency");
    env.Number("number of media");
    const std::string top = env.Read(1, "top option").at(0);
    if (top.size() < 2 || top[1] != 'V')
    {
        throw Fatal("top option '" + top + "' not supported");
    }
    if (top.size() >= 4 && top[3] == 'F')
    {
        // Francois-Garrison volume attenuation: temperature, salinity, pH and mean depth.
        const auto water = env.Read(4, "volume attenuation line");
        if (water.size() != 4)
        {
            throw Fatal("short volume attenuation line");
        }
        for (const std::string& v : water)
        {
            ListReader::ToNumber(v, "volume attenuation line");
        }
        in.volumeAttenuation = true;
    }
    else if (top.size() >= 4 && top[3] != ' ')
    {
        throw Fatal("top option '" + top + "' not supported");
    }
    const auto mesh = env.Read(3, "mesh line");
    if (mesh.size() != 3)
    {
        throw Fatal("short mesh line");
    }
    in.depth = ListReader::ToNumber(mesh[2], "floor depth");
    // Profile points until the floor depth is reached.
    for (int i = 0;; ++i)
    {
        const auto point = env.Read(2, "sound-speed point");
        if (point.size() != 2 || i > 10000)
        {
            throw Fatal("bad sound-speed point");
        }
        const double z = ListReader::ToNumber(point[0], "sound-speed depth");
        const double c = ListReader::ToNumber(point[1], "sound speed");
        if (i == 0)
        {
            in.speed = c;
        }
        if (z >= in.depth)
        {
            break;
        }
    }
    const auto bottom = env.Read(2, "bottom option");
    in.bottomOption = bottom.at(0);
    if (in.bottomOption.size() < 1)
    {
        throw Fatal("empty bottom option");
    }
    if (in.bottomOption[0] == 'A')
    {
        if (env.Read(6, "half-space line").size() < 4)
        {
            throw Fatal("short half-space line");
        }
    }
    else if (in.bottomOption[0] == 'F')
    {
        ReadBrc(base + ".brc", in);
    }
    else
    {
        throw Fatal("bottom option '" + in.bottomOption + "' not supported");
    }
    if (in.bottomOption.size() > 1 && in.bottomOption[1] == '~')
    {
        ReadBty(base + ".bty", in.depth);
    }
    in.sourceDepths = env.CountedList("source depths");
    in.receiverDepths = env.CountedList("receiver depths");
    in.receiverRanges = env.CountedList("receiver ranges");
    for (double& r : in.receiverRanges)
    {
        r *= 1000;
    }
    in.runType = env.Read(1, "run type").at(0);
    if (in.runType.empty())
    {
        throw Fatal("empty run type");
    }
    in.angles = env.CountedList("beam angles");
    const auto box = env.Read(3, "step and box");
    if (box.size() != 3)
    {
        throw Fatal("short step and box line");
    }
    in.step = ListReader::ToNumber(box[0], "step");
    in.zBox = ListReader::ToNumber(box[1], "depth box");
    in.rBox = ListReader::ToNumber(box[2], "range box");
    for (double z : in.sourceDepths)
    {
        if (z < 0 || z > in.depth)
        {
            throw Fatal("source depth outside the water");
        }
    }
    for (double z : in.receiverDepths)
    {
        if (z < 0 || z > in.depth)
        {
            throw Fatal("receiver depth outside the water");
        }
    }
    return in;
}

struct SArrival
{
    float amplitude, phase, delay, delayImag, sourceAngle, receiverAngle, surface, bottom;
};

// Reflection magnitude and phase (degrees) of the floor at a grazing angle (degrees), linear in the table.
void FloorReflection(const SInput& in, double grazing, double& magnitude, double& phase)
{
    const auto& a = in.brcAngles;
    if (a.empty())
    {
        magnitude = 1;
        phase = 0;
        return;
    }
    const auto it = std::upper_bound(a.begin(), a.end(), grazing);
    if (it == a.begin() || it == a.end())
    {
        const std::size_t i = it == a.begin() ? 0 : a.size() - 1;
        magnitude = in.brcMagnitudes[i];
        phase = in.brcPhases[i];
        return;
    }
    const std::size_t i = static_cast<std::size_t>(it - a.begin());
    const double t = (grazing - a[i - 1]) / (a[i] - a[i - 1]);
    magnitude = in.brcMagnitudes[i - 1] + t * (in.brcMagnitudes[i] - in.brcMagnitudes[i - 1]);
    phase = in.brcPhases[i - 1] + t * (in.brcPhases[i] - in.brcPhases[i - 1]);
}

std::vector<SArrival> ImageArrivals(const SInput& in, double zs, double zr, double r)
{
    constexpr int kMaxBounces = 5;
    constexpr double kRadToDeg = 57.29577951308232;
    const double d = in.depth;
    const double fanMin = std::min(in.angles.front(), in.angles.back());
    const double fanMax = std::max(in.angles.front(), in.angles.back());
    std::vector<SArrival> arrivals;
    for (int k = -kMaxBounces - 1; k <= kMaxBounces + 1; ++k)
    {
        for (int sign : {1, -1})
        {
            const double image = 2.0 * k * d + sign * zr;
            // Planes z = mD strictly between the source and the image.
            int surface = 0;
            int bottom = 0;
            const double lo = std::min(zs, image);
            const double hi = std::max(zs, image);
            for (int m = static_cast<int>(std::floor(lo / d)) - 1;
                 m <= static_cast<int>(std::ceil(hi / d)) + 1; ++m)
            {
                const double plane = m * d;
                if (plane > lo && plane < hi)
                {
                    (m % 2 == 0 ? surface : bottom) += 1;
                }
            }
            if (surface > kMaxBounces || bottom > kMaxBounces)
            {
                continue;
            }
            const double dz = image - zs;
            const double length = std::hypot(r, dz);
            const double angle = std::atan2(dz, r) * kRadToDeg;
            if (length <= 0 || angle < fanMin || angle > fanMax)
            {
                continue;
            }
            double magnitude = 1;
            double phase = 180.0 * surface;
            if (bottom > 0)
            {
                double rm = 0;
                double rp = 0;
                FloorReflection(in, std::fabs(angle), rm, rp);
                magnitude = std::pow(rm, bottom);
                phase += rp * bottom;
            }
            const double flip = (surface + bottom) % 2 == 0 ? 1.0 : -1.0;
            arrivals.push_back({static_cast<float>(magnitude / length), static_cast<float>(phase),
                                static_cast<float>(length / in.speed), 0.0f, static_cast<float>(angle),
                                static_cast<float>(angle * flip), static_cast<float>(surface),
                                static_cast<float>(bottom)});
        }
    }
    std::sort(arrivals.begin(), arrivals.end(),
              [](const SArrival& a, const SArrival& b) { return a.sourceAngle < b.sourceAngle; });
    return arrivals;
}

// Each path as the two beams that bracket the receiver bring it: 0.3 and 0.7 of its amplitude, delays
// a hundredth of a period before and after the path's, launch angles 0.05 degrees below and above.
std::vector<SArrival> Bracketing(const std::vector<SArrival>& paths, double frequency)
{
    const double shift = 0.01 / frequency;
    std::vector<SArrival> beams;
    for (const SArrival& a : paths)
    {
        SArrival lower = a;
        SArrival upper = a;
        lower.amplitude = static_cast<float>(0.3 * a.amplitude);
        upper.amplitude = static_cast<float>(0.7 * a.amplitude);
        lower.delay = static_cast<float>(a.delay - shift);
        upper.delay = static_cast<float>(a.delay + shift);
        lower.sourceAngle = static_cast<float>(a.sourceAngle - 0.05);
        upper.sourceAngle = static_cast<float>(a.sourceAngle + 0.05);
        beams.push_back(lower);
        beams.push_back(upper);
    }
    return beams;
}

// Fortran sequential records: each framed by its length before and after.
class RecordWriter
{
public:
    template <typename T> void Record(const T& value)
    {
        std::string body;
        Append(body, value);
        RecordBytes(body);
    }
    void RecordBytes(const std::string& body)
    {
        const auto n = static_cast<std::int32_t>(body.size());
        Append(m_Bytes, n);
        m_Bytes += body;
        Append(m_Bytes, n);
    }
    template <typename T> void RecordList(std::int32_t count, const std::vector<T>& values)
    {
        std::string body;
        Append(body, count);
        for (const T& v : values)
        {
            Append(body, v);
        }
        RecordBytes(body);
    }
    std::string& Bytes() { return m_Bytes; }

private:
    template <typename T> static void Append(std::string& out, const T& v)
    {
        out.append(reinterpret_cast<const char*>(&v), sizeof(T));
    }

    std::string m_Bytes;
};

void WriteArrivals(const std::string& base, const SInput& in, const std::string& mode)
{
    RecordWriter out;
    out.RecordBytes(mode == "badheader" ? "'3D'" : "'2D'");
    out.Record(static_cast<float>(in.frequency));
    std::vector<float> sd(in.sourceDepths.begin(), in.sourceDepths.end());
    std::vector<float> rd(in.receiverDepths.begin(), in.receiverDepths.end());
    out.RecordList(static_cast<std::int32_t>(sd.size()), sd);
    out.RecordList(static_cast<std::int32_t>(rd.size()), rd);
    const auto nr = static_cast<std::int32_t>(in.receiverRanges.size());
    if (mode == "range32")
    {
        out.RecordList(nr, std::vector<float>(in.receiverRanges.begin(), in.receiverRanges.end()));
    }
    else
    {
        out.RecordList(nr, in.receiverRanges);
    }
    for (double zs : in.sourceDepths)
    {
        std::vector<std::vector<SArrival>> cells;
        std::int32_t largest = 0;
        for (double zr : in.receiverDepths)
        {
            for (double r : in.receiverRanges)
            {
                cells.push_back(ImageArrivals(in, zs, zr, r));
                if (mode == "bracketing")
                {
                    cells.back() = Bracketing(cells.back(), in.frequency);
                }
                if (mode == "many" && cells.size() == 1 && !cells.front().empty())
                {
                    cells.front().resize(201, cells.front().front());
                }
                largest = std::max(largest, static_cast<std::int32_t>(cells.back().size()));
            }
        }
        out.Record(largest);
        for (const auto& cell : cells)
        {
            out.Record(static_cast<std::int32_t>(cell.size()));
            for (const SArrival& a : cell)
            {
                out.Record(a);
            }
        }
    }
    std::string& bytes = out.Bytes();
    if (mode == "truncated")
    {
        bytes.resize(bytes.size() > 20 ? bytes.size() - 20 : 0);
    }
    std::ofstream(base + ".arr", std::ios::binary) << bytes;
}

// The shade file as Bellhop lays it out: direct-access records of `words` 4-byte words; record 0 the
// record length and the title, 1 the plot type, 2 the counts, 3 to 9 the frequency, bearing, source x
// and y, source depths, receiver depths (single precision) and ranges (double); from record 10 one
// record per source and receiver depth of the direct path's pressure e^(ikR)/R at each range, single
// precision. Mode "nanfield" makes the first value not a number.
void WriteShade(const std::string& base, const SInput& in, const std::string& mode)
{
    const std::size_t nsd = in.sourceDepths.size();
    const std::size_t nrd = in.receiverDepths.size();
    const std::size_t nr = in.receiverRanges.size();
    const std::size_t words = std::max<std::size_t>({21, 2 * nr, nsd, nrd});
    std::vector<char> file((10 + nsd * nrd) * 4 * words, 0);
    const auto put = [&file, words](std::size_t record, std::size_t word, const auto& value)
    { std::memcpy(file.data() + 4 * (record * words + word), &value, sizeof(value)); };
    put(0, 0, static_cast<std::int32_t>(words));
    const std::string title = (in.title + std::string(80, ' ')).substr(0, 80);
    std::memcpy(file.data() + 4, title.data(), 80);
    std::memcpy(file.data() + 4 * words, "rectilin  ", 10);
    const std::int32_t counts[7] = {1,
                                    1,
                                    1,
                                    1,
                                    static_cast<std::int32_t>(nsd),
                                    static_cast<std::int32_t>(nrd),
                                    static_cast<std::int32_t>(nr)};
    for (std::size_t i = 0; i < 7; ++i)
        put(2, i, counts[i]);
    put(3, 0, static_cast<float>(in.frequency));
    for (std::size_t i = 0; i < nsd; ++i)
        put(7, i, static_cast<float>(in.sourceDepths[i]));
    for (std::size_t i = 0; i < nrd; ++i)
        put(8, i, static_cast<float>(in.receiverDepths[i]));
    for (std::size_t i = 0; i < nr; ++i)
        put(9, 2 * i, in.receiverRanges[i]);
    const double k = 2 * 3.14159265358979 * in.frequency / in.speed;
    for (std::size_t s = 0; s < nsd; ++s)
    {
        for (std::size_t d = 0; d < nrd; ++d)
        {
            for (std::size_t i = 0; i < nr; ++i)
            {
                const double r = std::max(
                    std::hypot(in.receiverRanges[i], in.receiverDepths[d] - in.sourceDepths[s]), 1.0);
                float re = static_cast<float>(std::cos(k * r) / r);
                const float im = static_cast<float>(std::sin(k * r) / r);
                if (mode == "nanfield" && s == 0 && d == 0 && i == 0)
                    re = std::numeric_limits<float>::quiet_NaN();
                const bool zero = mode == "zerofield";
                put(10 + s * nrd + d, 2 * i, zero ? 0.0f : re);
                put(10 + s * nrd + d, 2 * i + 1, zero ? 0.0f : im);
            }
        }
    }
    std::ofstream(base + ".shd", std::ios::binary)
        .write(file.data(), static_cast<std::streamsize>(file.size()));
}

void WriteRays(const std::string& base, const SInput& in)
{
    std::ofstream out(base + ".ray");
    out << "'" << in.title << "'\n" << in.frequency << "\n" << in.angles.size() << "\n";
    for (double angle : in.angles)
    {
        out << angle << "\n";
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::string argsFile = Env("TALV_BELLHOP_STANDIN_ARGS", "");
    if (!argsFile.empty())
    {
        std::ofstream log(argsFile, std::ios::app);
        for (int i = 1; i < argc; ++i)
        {
            log << argv[i] << "\n";
        }
    }
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: bellhop.exe <base name>\n");
        return 2;
    }
    if (const std::string cwdFile = Env("TALV_BELLHOP_STANDIN_CWD", ""); !cwdFile.empty())
    {
        std::ofstream(cwdFile, std::ios::app) << std::filesystem::current_path().string() << "\n";
    }
    std::string base = argv[1];
    if (base.size() > 80)
    {
        base.resize(80);
    }
    const std::string mode = Env("TALV_BELLHOP_STANDIN_MODE", "good");
    if (mode == "slow")
        std::this_thread::sleep_for(std::chrono::seconds(4));
    if (mode == "hang")
    {
        // A program that never ends on its own, as Bellhop on an integration step past its ray box,
        // stopped midway: the head of its print file and the first bytes of its result are written.
        std::ofstream(base + ".prt") << "BELLHOP stand-in\n";
        std::string extension = ".shd";
        try
        {
            const char run = ReadEnv(base).runType[0];
            extension = run == 'a' ? ".arr" : run == 'R' ? ".ray" : ".shd";
        }
        catch (const std::exception&)
        {
            // The shade file's name stands for any.
        }
        std::ofstream(base + extension, std::ios::binary) << std::string(64, '\0');
        std::this_thread::sleep_for(std::chrono::seconds(600));
        return 0;
    }
    // The print file is begun before the result is written, as Bellhop writes it as it goes: a disc that
    // fills with the result leaves it whole. Like Bellhop, the stand-in ends well on a result it could not
    // write to its end.
    std::ofstream printFile;
    if (mode != "noprt")
        printFile.open(base + ".prt");
    printFile << "BELLHOP stand-in\n" << std::flush;
    std::ostringstream print;
    try
    {
        const SInput in = ReadEnv(base);
        print << in.title << "\nFrequency = " << in.frequency << " Hz\nDepth = " << in.depth << " m\n";
        if (in.volumeAttenuation)
        {
            print << "    Francois-Garrison volume attenuation added\n";
        }
        if (mode != "nooutput")
        {
            const char run = in.runType[0];
            if (run == 'C' || run == 'I' || run == 'S')
            {
                WriteShade(base, in, mode);
            }
            else if (run == 'R')
            {
                WriteRays(base, in);
            }
            else if (run == 'a')
            {
                WriteArrivals(base, in, mode);
            }
            else
            {
                throw Fatal("run type '" + in.runType + "' not supported");
            }
        }
        if (mode == "fatal")
        {
            print << " *** FATAL ERROR *** stand-in asked to fail\n";
        }
        else
        {
            print << "\n CPU Time =   0.100E-01s\n";
        }
        if (mode == "fatal_after_cpu")
        {
            print << " *** FATAL ERROR *** after the timing line\n";
        }
    }
    catch (const std::exception& e)
    {
        print << " *** FATAL ERROR *** " << e.what() << "\n";
    }
    printFile << print.str();
    return mode == "exit" ? 3 : 0;
}
