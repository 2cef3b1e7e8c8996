/*
 * Reads a calculation log into a TSimData and derives further curves from it. TLogReader walks the
 * log block by block: a "Layer n" line, a header with the beam's column titles, reaction names
 * with their titles up to "Begin data", and then rows of depth and values. Each title becomes a
 * column, and each row adds one point to the columns of its layer. After reading, the columns are
 * trimmed and columns sharing a title are merged into one curve with breaks between the parts. The
 * columns are then categorised and extended first by effective stopping powers and then by depth
 * resolutions, which divide by those stopping columns. A read failure is rethrown as ELogReadError
 * naming the file.
 */
#include "companions/common/readlogfile.h"

#include "foundation/fileutils.h"
#include "foundation/textio.h"
#include "platform/presenters.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <unordered_map>

namespace {

bool Contains(std::string_view Text, std::string_view Part) { return Text.find(Part) != std::string_view::npos; }

// One read of a log into a TSimData.
class TLogReader {
public:
    TLogReader(const std::string& FileName, TSimData& Data) : FFileName(FileName), D(Data) {}

    void Read()
    {
        // OpenTextFile reports a problem as non-empty text rather than by throwing.
        if (const std::string problem = Fileutils::OpenTextFile(R, FFileName); !problem.empty())
            throw ELogReadError("Unable to read the calculation log \"" + FFileName + "\".\r\n" + problem);
        try {
            while (!R.Eof()) {
                // 0 also comes back at end of file, and the loop condition then ends the read.
                const int n = ReadLayerNumber();
                if (n == 0)
                    continue;
                const std::string header = R.ReadLine();
                R.ReadLine(); // "Column 1: ..." of the depth
                if (n == 1) {
                    // A new pass: its beam columns follow those read so far.
                    FProjectileStart = D.NumberOfColums();
                    ReadColumnTitles(header, true);
                    FProjectileCount = D.NumberOfColums() - FProjectileStart;
                } else {
                    // Later layers repeat the beam titles; they are read past without creating
                    // columns, and their values go to the columns of the current pass.
                    ReadColumnTitles(header, false);
                }
                // Reaction name lines with their legends, up to "Begin data"
                // (its column-number line creates nothing).
                bool begin = false;
                while (!begin && !R.Eof()) {
                    const std::string line = R.ReadLine();
                    begin = Contains(line, "Begin data");
                    // Each line read here serves as the header, the reaction name, for the
                    // "Column" lines that follow it.
                    ReadColumnTitles(line, true);
                }
                ReadDataBlock();
            }
        } catch (const ETextReadError& e) {
            throw ELogReadError("Unable to read the calculation log \"" + FFileName + "\" at line " +
                                std::to_string(R.LineNumber()) + ": " + e.what());
        }
        R.Close();
        // Removes the slack left by AddXYFast before columns are merged and derived.
        D.TrimAll();
        Ureadlogfile::MergeEqualTitleColumns(D);
        D.CategorizeAll();
        // Must precede AddDepthResolutionColumns, which looks for a stopping column with category
        // cat_Stopping and skips the derivation when none exists.
        Ureadlogfile::AddEffectiveStoppingColumns(D);
        Ureadlogfile::AddDepthResolutionColumns(D);
    }

private:
    // Skips lines up to one holding "Layer" and returns the number after the
    // word; 0 when it does not convert or the file ends first.
    int ReadLayerNumber()
    {
        while (!R.Eof()) {
            std::string line = R.ReadLine();
            const size_t p = line.find("Layer");
            if (p == std::string::npos)
                continue;
            // Example: "Layer 2" becomes " 2", which converts to 2; "Layer 2 of 5" keeps a space
            // after the number and gives 0.
            line.erase(p, 5);
            int n = 0;
            const size_t first = line.find_first_not_of(' ');
            if (first == std::string::npos || !TryStrToInt(std::string_view(line).substr(first), n) ||
                line.find_first_of(" \t", first) != std::string::npos)
                return 0;
            return n;
        }
        return 0;
    }

    // The title of a "Column k: title" line; empty for any other line.
    std::string ReadColumnTitle()
    {
        const std::string line = R.ReadLine();
        if (!Contains(line, "Column"))
            return {};
        const size_t p = line.find(": ");
        // A "Column" line without ": " also gives an empty title and so ends a title list.
        return p == std::string::npos ? std::string() : line.substr(p + 2);
    }

    // Reads titles up to the first line without one; with Create set each
    // becomes a column titled Header + " : " + title.
    void ReadColumnTitles(const std::string& Header, bool Create)
    {
        while (!R.Eof()) {
            const std::string title = ReadColumnTitle();
            // ReadColumnTitle has already consumed the line that ended the list, so the caller
            // continues with the line after it.
            if (title.empty())
                return;
            if (Create)
                D.SetTitle(D.CreateColumn(), Header + " : " + title);
        }
    }

    void ReadDataBlock()
    {
        int s = -1; // first column of this layer's reactions, not known yet
        while (!R.Eof())
            if (!ReadDataRow(s))
                return;
    }

    // One row: the depth, the beam values, then the values of this layer's
    // reactions. False at the end of the block.
    bool ReadDataRow(int& s)
    {
        double depth = 0;
        if (!R.Read(depth)) {
            // A non-number ends the block: the error is cleared and the rest of that line is
            // skipped, so the next search for "Layer" starts on a fresh line.
            R.ClearError();
            R.Readln();
            return false;
        }
        for (int i = FProjectileStart; i < FProjectileStart + FProjectileCount; ++i)
            D.Column[size_t(i)]->AddXYFast(depth, R.ReadReal());
        const int count = D.NumberOfColums();
        // Found on the first row only; after it, this layer's columns are no longer empty.
        if (s < 0) {
            s = count;
            // Runs after the beam values are added, so the beam columns of a new pass, empty
            // before this row, are not taken as the start of the reactions; when no column is
            // empty, s equals count and no reaction value is read.
            for (int i = 0; i < count; ++i)
                if (D.Column[size_t(i)]->x.empty()) {
                    s = i;
                    break;
                }
        }
        for (int j = s; j >= 0 && j < count; ++j) {
            // A row shorter than the column list stops at its end of line, and the remaining
            // columns get no point for this depth.
            if (R.SeekEoln())
                break;
            D.Column[size_t(j)]->AddXYFast(depth, R.ReadReal());
        }
        R.Readln();
        return true;
    }

    std::string FFileName;
    TSimData& D;
    TTextReader R;
    int FProjectileStart = 0;
    int FProjectileCount = 0;
};

struct TDerived {
    const char* Source;   // text in the source column's title
    const char* Quantity; // quantity title of the derived column
};

// Energy curves whose slope gives an effective stopping power; a column is chosen when its title
// contains Source.
const TDerived kStoppingColumns[] = {
    {"Energy at surface, total (all contributions), mean energy [keV]",
     "Effective stopping power at surface [keV/1E15 at./cm2]"},
    {"Energy after foil, mean energy [keV]", "Effective stopping power after foil [keV/1E15 at./cm2]"},
    {"Detected energy [keV]", "Effective stopping power [keV/1E15 at./cm2]"},
    {"Energy at surface [keV]", "Effective stopping power at surface [keV/1E15 at./cm2]"},
    {"Energy after foil [keV]", "Effective stopping power after foil [keV/1E15 at./cm2]"},
};

// Widths in keV that become depth resolutions when divided by a stopping power; several sources
// share one quantity title.
const TDerived kResolutionColumns[] = {
    {"Energy-loss straggling at surface [keV FWHM]",
     "Depth resolution at surface, contribution of energy-loss straggling [1E15 at./cm2]"},
    {"Geometrical straggling at surface [keV FWHM]",
     "Depth resolution at surface, contribution of geometrical straggling [1E15 at./cm2]"},
    {"Multiple scattering at surface, energy straggling, path in [keV FWHM]",
     "Depth resolution at surface, contribution of multiple scattering, path in [1E15 at./cm2]"},
    {"Multiple scattering at surface, energy straggling, path out [keV FWHM]",
     "Depth resolution at surface, contribution of multiple scattering, path out [1E15 at./cm2]"},
    {"Multiple scattering at surface, energy straggling, path in + out [keV FWHM]",
     "Depth resolution at surface, contribution of multiple scattering, path in + out [1E15 at./cm2]"},
    {"Energy straggling at surface, total (all contributions) [keV FWHM]",
     "Total depth resolution at surface [1E15 at./cm2]"},
    {"Energy straggling after foil, total (all contributions) [keV FWHM]",
     "Total depth resolution after foil [1E15 at./cm2]"},
    {"Energy-loss straggling in detector [keV FWHM]",
     "Final depth resolution, contribution of energy-loss straggling in detector [1E15 at./cm2]"},
    {"Detector resolution [keV FWHM]", "Final depth resolution, contribution of detector resolution [1E15 at./cm2]"},
    {"Energy resolution (straggling + detector) [keV FWHM]", "Final depth resolution [1E15 at./cm2]"},
    {"Straggling due to multiple scattering, path in, at surface [keV FWHM]",
     "Depth resolution at surface, contribution of multiple scattering, path in [1E15 at./cm2]"},
    {"Straggling due to multiple scattering, path out, at surface [keV FWHM]",
     "Depth resolution at surface, contribution of multiple scattering, path out [1E15 at./cm2]"},
    {"Total straggling at surface [keV FWHM]", "Total depth resolution at surface [1E15 at./cm2]"},
    {"Total straggling after foil [keV FWHM]", "Total depth resolution after foil [1E15 at./cm2]"},
};

void AddEffectiveStoppingColumn(TSimData& D, int Source, const char* Quantity)
{
    // Columns are held by unique_ptr, so appending does not move the column that src refers to.
    const int k = D.CreateColumn();
    TDataColumn& c = *D.Column[size_t(k)];
    const TDataColumn& src = *D.Column[size_t(Source)];
    c.SetEqual(src);
    c.Differentiate();
    // Abs makes the stopping power non-negative whatever the sign of the slope.
    c.Abs();
    c.Title = D.Get_Reaction(Source) + " : " + Quantity;
    D.Set_Category(k, cat_Stopping);
    // Where the particles have stopped the slope means nothing.
    for (int i = 0; i < src.NumPoints; ++i)
        if (src.y[size_t(i)] == 0) {
            // The quotient at i - 1 reaches point i, so it also spans the drop to zero and is
            // cleared too.
            c.y[size_t(i)] = 0;
            if (i >= 1)
                c.y[size_t(i - 1)] = 0;
        }
}

void AddDepthResolutionColumn(TSimData& D, int Source, const char* Quantity)
{
    const std::string dataType = D.Get_DataType(Source);
    std::string stopping;
    // Later matches override earlier ones: "after foil" wins over "at surface", and the
    // detector-related types select the plain effective stopping power over both.
    if (Contains(dataType, "at surface"))
        stopping = "Effective stopping power at surface";
    if (Contains(dataType, "after foil"))
        stopping = "Effective stopping power after foil";
    if (Contains(dataType, "Energy-loss straggling in detector") || Contains(dataType, "Detector resolution") ||
        Contains(dataType, "Energy resolution (straggling + detector)"))
        stopping = "Effective stopping power [keV/1E15 at./cm2]";

    const std::string reaction = D.Get_Reaction(Source);
    int s = -1;
    // Without a break, the last matching stopping column of the reaction is the one used.
    for (int i = 0; i < D.NumberOfColums(); ++i)
        if (D.Get_Reaction(i) == reaction && D.Get_Category(i) == cat_Stopping && Contains(D.Get_DataType(i), stopping))
            s = i;
    if (s < 0) {
        // With no stopping column to divide by, the user is told and no column is added.
        MessagePresenter().Present({"Error", LogIncompatibilityText, TMsgDlgType::mtError, mbOK});
        return;
    }

    const int k = D.CreateColumn();
    TDataColumn& c = *D.Column[size_t(k)];
    const TDataColumn& src = *D.Column[size_t(Source)];
    const TDataColumn& stop = *D.Column[size_t(s)];
    const int n = std::min(src.NumPoints, stop.NumPoints);
    // Points are paired by index, and the stopping column supplies x and the break marks.
    for (int j = 0; j < n; ++j) {
        const double S = stop.y[size_t(j)];
        // Example: 10 keV FWHM divided by 20 keV/(1E15 at./cm2) gives 0.5 (1E15 at./cm2); points
        // with zero stopping are skipped, so the column may have fewer points.
        if (S != 0)
            c.AddXYFast(stop.x[size_t(j)], src.y[size_t(j)] / S, stop.Break[size_t(j)]);
    }
    c.Trim();
    c.Title = reaction + " : " + Quantity;
    D.Set_Category(k, cat_DepthResolution);
}

} // namespace

void ReadLogFile(const std::string& FileName, TSimData& Data)
{
    // An exception from Read leaves Data holding whatever was read before the failure.
    Data.Reset();
    TLogReader(FileName, Data).Read();
}

namespace Ureadlogfile {

void MergeEqualTitleColumns(TSimData& Data)
{
    // One pass with the first column of every title at hand: a log of many
    // layers and reactions has thousands of columns.
    std::vector<std::unique_ptr<TDataColumn>> kept;
    std::vector<TCategory> keptCategory;
    std::unordered_map<std::string, size_t> first;
    for (int i = 0; i < Data.NumberOfColums(); ++i) {
        std::unique_ptr<TDataColumn>& c = Data.Column[size_t(i)];
        // The map holds each title's index in kept; try_emplace leaves that index unchanged for a
        // later duplicate.
        const auto [at, isNew] = first.try_emplace(c->Title, kept.size());
        if (isNew) {
            keptCategory.push_back(Data.Get_Category(i));
            // Ownership moves to kept; slot i is never read again, so the null pointer it leaves
            // behind does no harm.
            kept.push_back(std::move(c));
            continue;
        }
        TDataColumn& a = *kept[at->second];
        if (a.NumPoints > 0)
            a.Break[size_t(a.NumPoints - 1)] = true;
        // The duplicate's own break marks are dropped, because AddXYArray appends plain points and
        // trims.
        a.AddXYArray(std::span(c->x).first(size_t(c->NumPoints)), std::span(c->y).first(size_t(c->NumPoints)));
    }
    Data.Column = std::move(kept);
    // Categories are rebuilt in step with the kept columns, so indices still agree.
    Data.fCategory = std::move(keptCategory);
}

void AddEffectiveStoppingColumns(TSimData& Data)
{
    // Counted first, so only the columns present at the start are scanned, not the derived ones
    // appended during the loop.
    const int n = Data.NumberOfColums();
    for (int i = 0; i < n; ++i)
        for (const TDerived& d : kStoppingColumns)
            if (Contains(Data.GetTitle(i), d.Source))
                AddEffectiveStoppingColumn(Data, i, d.Quantity);
}

void AddDepthResolutionColumns(TSimData& Data)
{
    // Counted first, so the appended resolution columns are not scanned.
    const int n = Data.NumberOfColums();
    for (int i = 0; i < n; ++i)
        for (const TDerived& d : kResolutionColumns)
            if (Contains(Data.GetTitle(i), d.Source))
                AddDepthResolutionColumn(Data, i, d.Quantity);
}

} // namespace Ureadlogfile
