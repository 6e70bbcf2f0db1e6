/*
 * Default stopped-write report for any host, shown as a plain error.
 */
#include "app/sequencerhost.h"

#include <QDir>

#include "app/sequencertexts.h"

void ISequencerHost::showWriteStopped(const TWriteStopped &stopped)
{
    // The backup path is shown with the platform's own separators.
    showError(SeqText::writeStoppedText(stopped, QDir::toNativeSeparators(stopped.backupPath), QString()));
}
