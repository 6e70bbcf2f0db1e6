// The profile download chain of the sequencer: the version block, the
// device's clock, the ring pointers, then one record per request, checked
// as it comes (profile/profilestepper.h); the files a download goes with
// (new entries into a file, the rest after a partial file); and what is kept
// when a download ends early.

#include "app/sequencer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <algorithm>

#include "app/blockrequests.h"
#include "app/sequencertexts.h"
#include "device/identification.h"
#include "modbus/modbusdevice.h"
#include "profile/profilefile.h"
#include "profile/profiletexts.h"

using S = TMachineState;

namespace
{

QString timeText(quint32 stamp)
{
    return ProfileDateTimeToStr(ProfileDTToDateTime(stamp));
}

// The newest stamp of a list, ignoring empty slots.
quint32 newestStamp(const QList<TProfile> &entries)
{
    quint32 newest = 0;
    for (const TProfile &e : entries)
        if (e.DateTime != ProfileEmptyStamp)
            newest = std::max(newest, e.DateTime);
    return newest;
}

QDateTime newestTime(const QList<TProfile> &entries, const QDateTime &atLeast)
{
    QDateTime newest = atLeast;
    for (const TProfile &e : entries)
        if (e.DateTime != ProfileEmptyStamp)
            newest = std::max(newest, ProfileDTToDateTime(e.DateTime));
    return newest;
}

} // namespace

// ---------------------------------------------------------------- commands

bool TSequencer::readProfile(TProfileKind kind, int cyclesBack)
{
    if (!isIdle())
        return false;
    FProfileKind = kind;
    if (kind != pkFull)
        FCyclesBack = cyclesBack;
    FAppend.reset();
    return startProfileDownload();
}

bool TSequencer::appendProfile(const QString &fileName)
{
    return startProfileWithFile(fileName, pfNewEntries, {});
}

bool TSequencer::resumeProfile(const QString &partialFile, const QString &target)
{
    return startProfileWithFile(partialFile, pfResume, target.isEmpty() ? CompletedProfileFileName(partialFile) : target);
}

bool TSequencer::startProfileWithFile(const QString &fileName, TProfileFileMode mode, const QString &target)
{
    if (!isIdle())
        return false;
    // Only a file that loads whole: one that does not is never rewritten.
    TProfileLoadProblem problem;
    auto data = ReadProfileFile(fileName, &problem);
    if (!data) {
        host->showError(ProfileLoadMessage(problem));
        return false;
    }
    if (data->entries.isEmpty()) {
        host->showError(ProfileTexts::LoadFailed + QStringLiteral("\r\n") + ProfileTexts::NoEntries.arg(fileName));
        return false;
    }
    TProfileAppend append;
    append.file = fileName;
    append.mode = mode;
    append.entries = std::move(data->entries);
    append.serial = data->serial;
    append.newest = newestStamp(append.entries);
    append.target = target;
    FProfileKind = pkFull;
    FAppend = std::move(append);
    if (startProfileDownload())
        return true;
    FAppend.reset();
    return false;
}

bool TSequencer::startProfileDownload()
{
    int com = 0;
    if (!targetUsable(com))
        return false;
    // Nothing of an earlier download may come back from this one.
    FStepper.reset();
    Profile.clear();
    FProfileEnd = TProfileEnd::None;
    FDeviceClock = QDateTime();
    ++FRecheck;
    host->showProgress(SeqText::CaptionRead, SeqText::ProgressReadProfile, true);
    FLoading = true;
    StartOperation(com, S::msReadSNBeforeProfile, false);
    return true;
}

// ---------------------------------------------------------------- chain

// The version block has arrived (identityCheck).
void TSequencer::profileIdentified()
{
    setStatus(SeqText::ReadingProfile);
    FState = S::msReadProfile;
    // The file's owner is checked from the event loop, as questions may be
    // asked, rather than inside the reply.
    if (FAppend)
        QMetaObject::invokeMethod(this, &TSequencer::confirmProfileFile, Qt::QueuedConnection);
    else
        readProfileClock();
}

void TSequencer::confirmProfileFile()
{
    if (FState != S::msReadProfile || !FAppend || FAborted)
        return;
    const QString device = SerialNumberDigits(Online.SNPrefix, Online.SN);
    if (!FAppend->serial.isEmpty() && FAppend->serial != device) {
        const TProfileFileChoice choice = host->profileFileMismatch(
            ProfileTexts::SerialMismatch.arg(QDir::toNativeSeparators(FAppend->file), FAppend->serial, device));
        if (FState != S::msReadProfile || !FAppend)
            return; // the link failed meanwhile
        if (choice == TProfileFileChoice::Stop) {
            host->reportDone(SeqText::ProfileFileUnchanged.arg(FAppend->file));
            FProfileEnd = TProfileEnd::Declined;
            FinishOperation(S::msNone);
            return;
        }
        FAppend->fullRead = choice == TProfileFileChoice::FullReadIntoNewFile;
    } else if (FAppend->serial.isEmpty() && FAppend->mode == pfNewEntries) {
        // A file that names no device: its owner confirms it.
        const QString newest = ProfileDateTimeToStr(ProfileDTToDateTime(FAppend->newest));
        const bool confirmed = host->confirmProfileAppend(FAppend->file, newest, device);
        if (FState != S::msReadProfile || !FAppend)
            return;
        if (!confirmed) {
            FAppend.reset();
            FinishOperation(S::msNone);
            return;
        }
    }
    readProfileClock();
}

void TSequencer::readProfileClock()
{
    BlockRequests::read(mdbsdvcMain, Blocks::DateTime);
}

void TSequencer::profileClockReply(const QByteArray &data)
{
    if (FStepper.pass() != ppIdle)
        return;
    TConfig clock{};
    StoreReply(clock, Blocks::DateTime, data);
    const TDateTimeCfg &t = clock.DateTime;
    const auto now = MakeProfileDateTime(t.Year, t.Month, t.Day, t.Hour, t.Minute);
    // A clock that shows no time checks nothing.
    FDeviceClock = now && t.Second < 60 ? now->addSecs(t.Second) : QDateTime();
    FDeviceClockAge.start();
    readProfilePointers();
}

void TSequencer::readProfilePointers()
{
    BlockRequests::read(mdbsdvcMain, Blocks::ProfilePointers);
}

void TSequencer::profilePointersReply(const QByteArray &data)
{
    // The stepper runs once the pointers are known.
    if (FStepper.pass() != ppIdle)
        return;
    StoreReply(FProfileAddress, Blocks::ProfilePointers, data);
    const QString line =
        SeqText::ProfilePointers.arg(FProfileAddress.LastProfileAddr).arg(FProfileAddress.HighestProfileAddr);
    host->progressLog(line);
    host->trace(line);
    FStepper.start(FProfileAddress.LastProfileAddr, FProfileAddress.HighestProfileAddr, FProfileKind, FCyclesBack,
                   FProfileSize);
    if (FAppend && !FAppend->fullRead)
        FStepper.useFile(FAppend->mode, FAppend->entries);
    if (BreakReading)
        FStepper.cancel();
    requestProfileSlot();
}

void TSequencer::requestProfileSlot()
{
    const TProfileRequest r = FStepper.nextRequest();
    mdbsdvcMain->ReadFileRecord(r.fileNo, r.recordNo, quint8(r.length));
}

// An entry that does not fit where it was read may be a late answer to an
// earlier request: the same slot is read again once the line has been
// quiet for the guard time, when any straggler has come and gone.
void TSequencer::recheckProfileSlot()
{
    const quint64 recheck = ++FRecheck;
    const TProfileProblem &p = FStepper.problem();
    host->trace(QStringLiteral("Recheck slot %1: %2 after %3").arg(p.slot).arg(timeText(p.stamp), timeText(p.other)));
    QTimer::singleShot(int(mdbsdvcMain->GuardTime()), this, [this, recheck] {
        if (recheck == FRecheck && isProfileState(FState) && FStepper.running() && mdbsdvcMain->Connected())
            requestProfileSlot();
    });
}

void TSequencer::mdbsdvcMainReadFileRecord(quint8, quint16, quint16, quint16, const QByteArray &data)
{
    if (FAborted)
        return;
    if (isProfileState(FState) && FStepper.running())
        profileEntryReply(data);
}

void TSequencer::profileEntryReply(const QByteArray &data)
{
    if (FDeviceClock.isValid())
        FStepper.setDeviceNow(FDeviceClock.addMSecs(FDeviceClockAge.elapsed()));
    const TProfileStep step = FStepper.onEntry(data);
    if (step == psInvalid) {
        // A record of another length would be stored as garbage.
        mdbsdvcMainError(6);
        return;
    }
    host->trace(FStepper.traceLine());
    if (FStepper.progressDue())
        host->setProgressPosition(FStepper.progressPercent());
    profileStep(step);
}

void TSequencer::profileStep(TProfileStep step)
{
    FState = FStepper.pass() == ppForward ? S::msReadRestProfile : S::msReadProfile;
    switch (step) {
    case psContinue:
        requestProfileSlot();
        break;
    case psRecheck:
        recheckProfileSlot();
        break;
    case psMismatch:
        QMetaObject::invokeMethod(this, &TSequencer::askProfileMismatch, Qt::QueuedConnection);
        break;
    case psBroken: {
        const TProfileProblem &p = FStepper.problem();
        const QString text = p.kind == TProfileProblem::InFuture
                                 ? ProfileTexts::EntryInFuture.arg(p.slot).arg(timeText(p.stamp), timeText(p.other))
                                 : ProfileTexts::EntryNotOlder.arg(p.slot).arg(timeText(p.stamp), timeText(p.other));
        host->showError(text);
        FProfileEnd = TProfileEnd::Interrupted;
        FinishOperation(FState);
        break;
    }
    case psDone:
        FProfileEnd = FStepper.complete() ? TProfileEnd::Complete : TProfileEnd::Interrupted;
        if (FProfileEnd == TProfileEnd::Complete) {
            takeProfile();
            if (FAppend && !FAppend->fullRead)
                completeProfileFile();
        }
        FinishOperation(FState);
        break;
    case psInvalid:
        mdbsdvcMainError(6);
        break;
    }
}

void TSequencer::askProfileMismatch()
{
    if (!isProfileState(FState) || !FAppend)
        return;
    const TProfileProblem &p = FStepper.problem();
    const QString file = QDir::toNativeSeparators(FAppend->file);
    QString text;
    switch (p.kind) {
    case TProfileProblem::NewestOlder:
        text = ProfileTexts::NewestOlder.arg(timeText(p.stamp), file, timeText(p.other));
        break;
    case TProfileProblem::Differs:
        text = ProfileTexts::EntryDiffers.arg(timeText(p.stamp), file);
        break;
    default:
        text = ProfileTexts::NotContinuous.arg(file, timeText(p.stamp));
        break;
    }
    const TProfileFileChoice choice = host->profileFileMismatch(text);
    if (!isProfileState(FState) || !FAppend || !mdbsdvcMain->Connected())
        return; // the link failed meanwhile
    switch (choice) {
    case TProfileFileChoice::FullReadIntoNewFile:
        FAppend->fullRead = true;
        profileStep(FStepper.continueWithoutFile());
        return;
    case TProfileFileChoice::MergeAnyway:
        // New entries go into the file as they are; a partial file that is
        // not where it must be cannot be continued.
        if (FAppend->mode == pfNewEntries) {
            profileStep(FStepper.endAtFile());
            return;
        }
        break;
    case TProfileFileChoice::Stop:
        break;
    }
    host->reportDone(SeqText::ProfileFileUnchanged.arg(FAppend->file));
    FProfileEnd = TProfileEnd::Declined;
    FinishOperation(S::msNone);
}

void TSequencer::takeProfile()
{
    Profile = FStepper.sortedEntries();
    if (FStepper.lastProfileDTRead())
        LastProfileDT = FStepper.lastProfileDT();
    ProfileSerial = SerialNumberDigits(Online.SNPrefix, Online.SN);
}

// The download read everything it was to read: the file it goes with gets
// the entries (merged, each time stamp once) and the device's serial number.
bool TSequencer::completeProfileFile()
{
    const int added = int(Profile.size());
    const QList<TProfile> merged = MergeProfile(FAppend->entries, Profile);
    const QDateTime newest = newestTime(merged, LastProfileDT);
    const QString target = FAppend->mode == pfResume ? FAppend->target : FAppend->file;
    QString why;
    if (!SaveProfileFile(target, {merged, newest, true, ProfileSerial}, &why)) {
        host->showError(ProfileTexts::SaveFailed + QLatin1Char('\n') + why);
        return false;
    }
    FAppend->added = added;
    FAppend->saved = true;
    Profile = merged;
    LastProfileDT = newest;
    if (FAppend->mode == pfResume) {
        // The partial file has served: the whole profile is elsewhere. One
        // that bears no mark was named by the operator and stays.
        if (target != FAppend->file && CompletedProfileFileName(FAppend->file) != FAppend->file)
            QFile::remove(FAppend->file);
        host->reportDone(ProfileTexts::ResumeDone.arg(target).arg(merged.size()).arg(added));
    } else {
        host->reportDone(SeqText::ProfileAppended.arg(added).arg(FAppend->file).arg(merged.size()));
    }
    return true;
}

// The message at the end of a download.
QString TSequencer::profileResultText() const
{
    if (!FAppend || FAppend->fullRead)
        return SeqText::ProfileEntriesRead.arg(Profile.size());
    const QString unchanged = SeqText::ProfileFileUnchanged.arg(FAppend->file);
    if (!FAppend->saved)
        return SeqText::ProfileEntriesRead.arg(FStepper.readCount()) + QStringLiteral("\r\n") + unchanged;
    if (FAppend->mode == pfResume)
        return ProfileTexts::ResumeDone.arg(FAppend->target).arg(Profile.size()).arg(FAppend->added);
    QString text = SeqText::ProfileAppended.arg(FAppend->added).arg(FAppend->file).arg(Profile.size());
    if (!FStepper.reachedKnown() && !Profile.isEmpty()) {
        const QString fileNewest = timeText(FAppend->newest);
        // The oldest entry read from the ring: the first after the file's own.
        QString ringOldest;
        for (const TProfile &e : Profile)
            if (e.DateTime > FAppend->newest) {
                ringOldest = timeText(e.DateTime);
                break;
            }
        text = SeqText::ProfileAppendGap.arg(fileNewest, ringOldest) + QStringLiteral("\r\n") + text;
    }
    return text;
}

// ---------------------------------------------------------------- endings

void TSequencer::profileLinkClosed()
{
    FState = S::msNone;
    ++FRecheck;
    QCoreApplication::processEvents();
    if (FProfileEnd != TProfileEnd::Complete) {
        // Stopped while a reply was awaited: the link closed under it.
        if (FProfileEnd == TProfileEnd::None)
            FProfileEnd = TProfileEnd::Interrupted;
        profileInterrupted();
        return;
    }
    emit operationSucceeded(S::msReadProfile);
    if (FAppend && FAppend->fullRead)
        host->saveProfileAsNew(FAppend->file);
    if (host->showInformation(profileResultText()))
        host->showProfile();
}

// An error ended the download (the message is out).
void TSequencer::profileFailed()
{
    ++FRecheck;
    FProfileEnd = TProfileEnd::Interrupted;
    profileInterrupted();
}

// What was read before a download ended early is kept: the status says how
// much, and the entries are offered as a partial profile to be continued
// later; a resumed download adds them to its partial file. A file of new
// entries stays as it was.
void TSequencer::profileInterrupted()
{
    if (FStepper.pass() == ppIdle) {
        // Nothing was asked of the ring yet.
        if (FAppend && !FAppend->fullRead)
            host->showInformation(SeqText::ProfileFileUnchanged.arg(FAppend->file));
        return;
    }
    takeProfile();
    const int read = int(Profile.size());
    host->reportDone(ProfileTexts::ReadInterrupted.arg(read));
    const QString howMuch = ProfileTexts::ReadInterruptedOf.arg(read).arg(FStepper.profileCount());
    if (FAppend && !FAppend->fullRead) {
        if (FAppend->mode == pfResume && FStepper.fileMet() && read > 0) {
            saveInterruptedResume();
            return;
        }
        host->showInformation(howMuch + QStringLiteral("\r\n") + SeqText::ProfileFileUnchanged.arg(FAppend->file));
        return;
    }
    if (read > 0)
        host->partialProfileRead(howMuch);
}

// The entries read lie right beside the partial file's in the ring: with
// them it is a partial file still, one that reaches further.
void TSequencer::saveInterruptedResume()
{
    const QList<TProfile> merged = MergeProfile(FAppend->entries, Profile);
    const QDateTime newest = newestTime(merged, LastProfileDT);
    const QString howMuch = ProfileTexts::ReadInterruptedOf.arg(Profile.size()).arg(FStepper.profileCount());
    QString why;
    if (!SaveProfileFile(FAppend->file, {merged, newest, true, ProfileSerial}, &why)) {
        host->showError(ProfileTexts::SaveFailed + QLatin1Char('\n') + why);
        host->showInformation(howMuch + QStringLiteral("\r\n") + SeqText::ProfileFileUnchanged.arg(FAppend->file));
        return;
    }
    FAppend->entries = merged;
    host->showInformation(howMuch + QStringLiteral("\r\n") +
                          ProfileTexts::PartialUpdated.arg(FAppend->file).arg(merged.size()));
}
