/*
 * Maps four-character CineForm tags to display names and joins them to the inherited QuickTime
 * keys and names. One literal table is turned, on first use, into a list that keeps the order of
 * the tags and a map that finds the name of a tag; both live in one static object. The tag
 * accessors hand out references into that object, while the combined key list and name map are put
 * together anew on each call.
 */
#include "mediafiles/XBCineformQTMovieHeaderInfo.h"

XB_REGISTER_HEADER_INFO(XBCineformQTMovieHeaderInfo);

namespace {

// Two views of the same rows, holding the same set of tags. QVariantMap sorts by key, so the order
// of the rows survives only in the list.
struct XBCineformTagTable
{
    QStringList tags;
    QVariantMap niceKeys;
};

// Built once (function-local statics are initialised thread-safely). The tag "GAIN" is listed
// twice; its later display name, "CF gains", stays.
const XBCineformTagTable& xbCineformTagTable()
{
    // The lambda runs when control first passes here, and threads that arrive meanwhile wait until
    // it returns. From then on the table is const, so several threads can read it without a lock.
    static const XBCineformTagTable table = [] {
        // Each row is a tag and its display name. The order of the rows becomes the order of the
        // tags in cineformKeys(), and case counts, as in "DSPm". A new tag needs a row here and
        // nothing else, since both containers are filled from these rows.
        static const char* const rows[][2] = {
        {"FREE", "CF freespace"}, {"NOPP", "CF nop"}, {"COLM", "CF color matrix"}, {"UTYM", "CF unity matrix"},
        {"BMTX", "CF base matrix"}, {"SATU", "CF saturation"}, {"CTRS", "CF contrast"}, {"EXPS", "CF exposure"},
        {"ACDL", "CF asc cdl mode"}, {"RGBG", "CF rgb gain"}, {"RGBO", "CF rgb offset"}, {"TIMC", "CF timecode"},
        {"TIMA", "CF timecode alt"}, {"TIMB", "CF timecode base"}, {"TIMD", "CF timecode drop"},
        {"REEL", "CF reelname"}, {"REEA", "CF reelname alt"}, {"LOGC", "CF log comment"},
        {"WBAL", "CF white balance"}, {"LOOK", "CF look file"}, {"LKEX", "CF look export"}, {"LCRC", "CF look crc"},
        {"ECRV", "CF encode curve"}, {"PCRV", "CF encode preset"}, {"DCRV", "CF decode curve"},
        {"CCRV", "CF primaries curve"}, {"BADP", "CF bad pixel"}, {"TAKE", "CF take number"},
        {"TKMD", "CF take modifier"}, {"SHOT", "CF shot number"}, {"SCEN", "CF scene number"},
        {"SCES", "CF scene name"}, {"PROJ", "CF project number"}, {"CAMR", "CF camera number"},
        {"DATE", "CF encode date"}, {"TIME", "CF encode time"}, {"SDAT", "CF source date"},
        {"STIM", "CF source time"}, {"PRNT", "CF fingerprint"}, {"PIXR", "CF pixel ratio"},
        {"PRCS", "CF process path"}, {"BFMT", "CF bayer format"}, {"GUID", "CF clip guid"}, {"SUBT", "CF subtype"},
        {"NUMC", "CF num channels"}, {"GAMT", "CF gamma tweaks"}, {"DEMO", "CF demosaic type"},
        {"MRKG", "CF mark good take"}, {"UFRM", "CF unique framenum"}, {"GAIN", "CF analog gain"},
        {"SHUT", "CF shutter speed"}, {"CLSY", "CF colorspace yuv"}, {"CLSR", "CF colorspace rgb"},
        {"CLSF", "CF colorspace ftr"}, {"VCHN", "CF video channels"}, {"LYUV", "CF limit yuv"},
        {"CHNL", "CF channel"}, {"CHFP", "CF channel flip"}, {"CACT", "CF channels active"},
        {"CMIX", "CF channels mix"}, {"CMVL", "CF channels mix val"}, {"GHTL", "CF ghost bust left"},
        {"GHTR", "CF ghost bust right"}, {"CQUL", "CF channel quality"}, {"HOFF", "CF horizontal offset"},
        {"VOFF", "CF vertical offset"}, {"ROFF", "CF rotation offset"}, {"LCNS", "CF licensee"},
        {"CPUM", "CF cpu max"}, {"AFFI", "CF affinity mask"}, {"IGNR", "CF ignore database"},
        {"FORC", "CF force database"}, {"CALI", "CF calibrate"}, {"MASK", "CF frame mask"},
        {"ZOOM", "CF frame zoom"}, {"KYST", "CF frame keystone"}, {"ATZM", "CF auto zoom"},
        {"OFFX", "CF frame offset x"}, {"OFFY", "CF frame offset y"}, {"GAIN", "CF gains"}, {"SYNC", "CF sync 3d"},
        {"HIST", "CF histogram"}, {"OVER", "CF overlays"}, {"WVFM", "CF waveform"}, {"VTSP", "CF vectorscope"},
        {"DPXF", "CF dpx file"}, {"DPXI", "CF dpx info"}, {"DPXO", "CF dpx orient"}, {"DPXM", "CF dpx motion"},
        {"DPXT", "CF dpx tv"}, {"DPXU", "CF dpx user"}, {"DPFN", "CF dpx frame position"},
        {"DPXX", "CF dpx file field"}, {"DSPm", "CF display metadata"}, {"DSCR", "CF display script"},
        {"DSCP", "CF display script file"}, {"DASF", "CF display action safe"}, {"DTSF", "CF display title safe"},
        {"DOSF", "CF display overlay safe"}, {"DTAG", "CF display tag"}, {"DFFM", "CF display freeform"},
        {"DFNT", "CF display font"}, {"DFSZ", "CF display fontsize"}, {"DJST", "CF display justify"},
        {"DTIN", "CF display timing in"}, {"DTDR", "CF display timing dur"}, {"DTFI", "CF display t fadein"},
        {"DTFO", "CF display t fadeout"}, {"DFCL", "CF display fcolor"}, {"DBCL", "CF display bcolor"},
        {"DSCL", "CF display scolor"}, {"DSWD", "CF display stroke width"}, {"DXPS", "CF display xpos"},
        {"DYPS", "CF display ypos"}, {"DPOS", "CF display xypos"}, {"DFMT", "CF display format"},
        {"DPNG", "CF display png path"}, {"DPNS", "CF display png size"}, {"DPLX", "CF display parallax"},
        {"CTLp", "CF control point"}, {"ASPI", "CF attach spi path"}, {"SPIO", "CF spi offset tc"},
        {"SPIP", "CF spi parallax"}, {"ANKE", "CF aux ink end"}, {"ANKF", "CF aux ink film type"},
        {"ANKG", "CF aux ink edge"}, {"ANKN", "CF aux ink number"}, {"ASCM", "CF asc sop"},
        {"ASCS", "CF asc saturation"}, {"ATC1", "CF aux tc1"}, {"ATC2", "CF aux tc2"}, {"ATC3", "CF aux tc3"},
        {"ATC4", "CF aux tc4"}, {"ATC5", "CF aux tc5"}, {"AUDF", "CF audio file"}, {"AUDI", "CF audio"},
        {"CADN", "CF pulldown cadence"}, {"CAML", "CF camera roll"}, {"DISK", "CF disk"},
        {"INKD", "CF ink duration"}, {"INKE", "CF ink end"}, {"INKF", "CF ink film"}, {"INKG", "CF ink edge"},
        {"INKN", "CF ink number"}, {"KNDU", "CF kn duration"}, {"KNED", "CF kn edge"}, {"KNEN", "CF kn end"},
        {"KNNU", "CF kn number"}, {"KNST", "CF kn start"}, {"LABR", "CF labroll"}, {"NAME", "CF clipname"},
        {"PULI", "CF pullin"}, {"PULO", "CF pullout"}, {"SDUR", "CF shot duration"}, {"SEND", "CF shot end"},
        {"SOUN", "CF soundroll"}, {"TAPE", "CF tape"}, {"TC24", "CF tc24"}, {"TC25", "CF tc25"},
        {"TC4A", "CF tc24a"}, {"TC30", "CF tc30"}, {"TC3N", "CF tc30np"}, {"TC5P", "CF tc25pulldown"},
        {"TC60", "CF tc60"}, {"TIMF", "CF timecode film"}, {"TIMS", "CF timecode sound"}, {"TRNS", "CF transfer"},
        {"UNCP", "CF uncpath"}, {"VFXF", "CF vfx"}, {"VFXR", "CF vfx reel"}, {"DRTr", "CF director"},
        {"PROd", "CF producer"}, {"DRPt", "CF dir photogr"}, {"SHTy", "CF shot type"}, {"PRDl", "CF production"},
        {"LOCn", "CF location"}, {"KWRd", "CF keyword"}, {"SCPg", "CF script page"}, {"MDFr", "CF modifier number"},
        {"CMDL", "CF camera model"}, {"CMId", "CF camera id"}, {"REGN", "CF registry name"},
        {"REGV", "CF registry value"}, {"TAGN", "CF name"}, {"TAGV", "CF value"},
        };
        XBCineformTagTable t;
        // Traced for "GAIN": its first row appends the tag and stores "CF analog gain"; its second
        // row finds the tag in the map, leaves the list alone and replaces the name. The tag
        // therefore stands once in the list, at the place of its first row, between "UFRM" and
        // "SHUT".
        for (const auto& row : rows) {
            const QString tag = QString::fromLatin1(row[0]);
            // The map doubles as the set of tags met so far, so this test must come before the
            // insert below; after it, each tag would count as known and the list would stay empty.
            if (!t.niceKeys.contains(tag))
                t.tags.append(tag);
            // insert() overwrites the value of a key that is already there, which is why the last
            // row of a repeated tag decides its name.
            t.niceKeys.insert(tag, QString::fromLatin1(row[1]));
        }
        return t;
    }();
    return table;
}

} // namespace

// Asks for the table and drops the result, which forces it to be built now. The call is optional,
// because the accessors below build the table themselves when they come first.
void XBCineformQTMovieHeaderInfo::updateAdditionalKeyInfo()
{
    xbCineformTagTable();
}

// The reference points into the static table, so it does not depend on a header info object
// staying alive.
const QVariantMap& XBCineformQTMovieHeaderInfo::cineformTagTable()
{
    return xbCineformTagTable().niceKeys;
}

const QStringList& XBCineformQTMovieHeaderInfo::cineformTags()
{
    return xbCineformTagTable().tags;
}

QStringList XBCineformQTMovieHeaderInfo::cineformKeys()
{
    // operator+ makes a new list and leaves the static one unchanged. It removes no duplicates: a
    // key present in both lists would appear twice.
    return qtKeys() + cineformTags();
}

QVariantMap XBCineformQTMovieHeaderInfo::cineformNiceKeys()
{
    QVariantMap out = qtNiceKeys();
    // Merging replaces the values of equal keys, so a CineForm name wins over a QuickTime name for
    // the same key. The merge goes into a local copy, and the shared table is only read.
    out.insert(cineformTagTable());
    return out;
}
