#include "cli/readprofilecommand.h"

#include <QDir>
#include <QFileInfo>

#include "app/sequencer.h"
#include "cli/exportcommands.h"
#include "profile/profilefile.h"
#include "profile/profiletexts.h"

namespace
{

bool outputFolderExists(const QString &fileName)
{
    return QFileInfo(fileName).absoluteDir().exists();
}

// The entries of a download that ended early, beside the first file asked
// for, to be continued with --resume.
void savePartial(const TCliProfileRun &r)
{
    const TCliOptions &o = r.options;
    const QString asked = !o.outputFile.isEmpty() ? o.outputFile : !o.xlsxFile.isEmpty() ? o.xlsxFile : o.csvFile;
    if (r.seq.Profile.isEmpty() || r.host.partialText.isEmpty()) {
        return;
    }
    if (asked.isEmpty()) {
        r.host.message(r.host.partialText);
        return;
    }
    const QString partial = PartialProfileFileName(asked);
    QString why;
    if (!SaveProfileFile(partial, {r.seq.Profile, r.seq.LastProfileDT, true, r.seq.ProfileSerial}, &why)) {
        r.host.message(r.host.partialText);
        r.host.message(ProfileTexts::SaveFailed + QLatin1Char('\n') + why);
        return;
    }
    r.host.message(r.host.partialText + QLatin1Char(' ') + CliText::PartialSaved.arg(partial));
}

// The file a download goes with loads whole, or the command stops here with
// the reason.
bool fileLoads(const TCliProfileRun &r, const QString &fileName)
{
    TProfileLoadProblem problem;
    const auto data = ReadProfileFile(fileName, &problem);
    if (!data)
        r.host.message(ProfileLoadMessage(problem));
    else if (data->entries.isEmpty())
        r.host.message(ProfileTexts::LoadFailed + QStringLiteral("\r\n") + ProfileTexts::NoEntries.arg(fileName));
    return data && !data->entries.isEmpty();
}

} // namespace

int RunReadProfile(const TCliProfileRun &r)
{
    const TCliOptions &o = r.options;
    r.host.mergeAnyway = o.yes;
    for (const QString &file : {o.appendFile, o.resumeFile})
        if (!file.isEmpty() && !fileLoads(r, file))
            return ceUsage;
    if (!o.appendFile.isEmpty()) {
        r.host.profileFile = o.appendFile;
        const int rc = r.operation([&] { return r.seq.appendProfile(o.appendFile); });
        if (rc != ceOk)
            return rc;
        // The file could not be replaced: the message is out, the file as it was.
        return r.seq.profileFileUpdated() ? ceOk : ceUsage;
    }
    for (const QString &file : {o.outputFile, o.xlsxFile, o.csvFile}) {
        if (!file.isEmpty() && !outputFolderExists(file)) {
            r.host.message(CliText::OutputFolderMissing.arg(file));
            return ceUsage;
        }
    }
    if (!o.resumeFile.isEmpty()) {
        r.host.profileFile = o.resumeFile;
        // An interrupted resume has added what it read to the partial file.
        const int rc = r.operation([&] { return r.seq.resumeProfile(o.resumeFile, o.outputFile); });
        if (rc != ceOk)
            return rc;
        if (!r.seq.profileFileUpdated())
            return ceUsage;
        return ExportDownloadedProfile(o, r.io, r.seq.Profile);
    }
    const TProfileKind kind = o.cycles > 0 ? pkCyclesBack : pkFull;
    const int rc = r.operation([&] { return r.seq.readProfile(kind, o.cycles); });
    // A download cut short never passes for the whole profile: what it read
    // goes into a partial file, to be continued.
    if (rc != ceOk) {
        if (r.seq.profileEnd() == TSequencer::TProfileEnd::Interrupted)
            savePartial(r);
        return rc;
    }
    QString error;
    if (!o.outputFile.isEmpty() &&
        !SaveProfileFile(o.outputFile, {r.seq.Profile, r.seq.LastProfileDT, true, r.seq.ProfileSerial}, &error)) {
        r.host.message(ProfileTexts::SaveFailed + QLatin1Char('\n') + error);
        return ceUsage;
    }
    return ExportDownloadedProfile(o, r.io, r.seq.Profile);
}
