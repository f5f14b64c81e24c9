/*
 * Reinitialises the archive reader and reselects the fastest CRC and decoder paths.
 */
#include "archive/archive_reset.h"

#include "archive/crc.h"
#include "archive/file_source.h"
#include "archive/lh5_decoder.h"
#include "archive/lha_archive.h"

void ResetArchive() {
    InitArchiveReader();
    // Still means the tables where the processor lacks carry-less multiplication.
    SelectCrcPath(CrcPath::Fastest);
    SelectDecoderPath(DecoderPath::Fastest);
}
