// Byte layouts of the board's binary files (doc/ has one page per file).
#pragma once

#include <cstddef>

// CONFIG.DAT, read whole from the start directory.
namespace config_dat {
inline constexpr std::size_t kSize = 5660;
inline constexpr std::size_t kLogDir = 123, kLogDirSize = 81;
inline constexpr std::size_t kDataDir = 204, kDataDirSize = 568;
inline constexpr std::size_t kSystemName = 772, kSystemNameSize = 51;
inline constexpr std::size_t kSystemPhone = 823, kSystemPhoneSize = 13;
inline constexpr std::size_t kSysopName = 836, kSysopNameSize = 3975;
inline constexpr std::size_t kArchivers = 4811, kArchiverCount = 4, kArchiverSize = 100;
inline constexpr std::size_t kMaxDirs = 5632;
}  // namespace config_dat

// One archiver definition inside CONFIG.DAT.
namespace archiver_def {
inline constexpr std::size_t kExtension = 0, kExtensionSize = 4;
inline constexpr std::size_t kAddCommand = 4, kAddCommandSize = 32;
inline constexpr std::size_t kExtractCommand = 36, kExtractCommandSize = 32;
inline constexpr std::size_t kThirdCommand = 68, kThirdCommandSize = 32;
}  // namespace archiver_def

// One instance record of CONFIG.OVR, at (instance - 1) * 512.
namespace config_ovr {
inline constexpr std::size_t kSize = 512;
inline constexpr std::size_t kTempDir = 37, kTempDirSize = 475;
}  // namespace config_ovr

// STATUS.DAT in the data directory.
namespace status_dat {
inline constexpr std::size_t kSize = 151;
inline constexpr std::size_t kUploadCount = 83;
}  // namespace status_dat

// One record of DIRS.DAT.
namespace dirs_dat {
inline constexpr std::size_t kSize = 141;
inline constexpr std::size_t kDirName = 0, kDirNameSize = 41;
inline constexpr std::size_t kBaseName = 41, kBaseNameSize = 9;
inline constexpr std::size_t kPath = 50, kPathSize = 81;
inline constexpr std::size_t kDsl = 131;
inline constexpr std::size_t kMask = 137;
inline constexpr unsigned kMaskCdrom = 0x0040;
}  // namespace dirs_dat

// One record of NAME.DIR; record 0 is the header.
namespace dir_entry {
inline constexpr std::size_t kSize = 144;
inline constexpr std::size_t kFileName = 0, kFileNameSize = 13;
inline constexpr std::size_t kDescription = 13, kDescriptionSize = 59;
inline constexpr std::size_t kUploadDate = 72, kUploadDateSize = 9;
inline constexpr std::size_t kUploader = 81, kUploaderSize = 37;
// Reserved on 4.2x; WWIV 5 keeps the file's own date there ("MM/DD/YY").
inline constexpr std::size_t kFileDate = 118, kFileDateSize = 9;
inline constexpr std::size_t kNumDownloads = 128;
inline constexpr std::size_t kOwnerUser = 132;
inline constexpr std::size_t kFlags = 134;
inline constexpr std::size_t kUploadTime = 136;
inline constexpr std::size_t kNumBytes = 140;
inline constexpr unsigned kFlagHasDescription = 0x8000;
// Header fields.
inline constexpr std::size_t kMarker = 0, kMarkerSize = 13;
inline constexpr std::size_t kUpdatedTime = 136;
inline constexpr std::size_t kEntryCount = 140;
inline constexpr const char* kMarkerText = "|MARKER|";
}  // namespace dir_entry

// One record head of NAME.EXT; the text follows it.
namespace ext_record {
inline constexpr std::size_t kHeadSize = 15;
inline constexpr std::size_t kFileName = 0, kFileNameSize = 13;
inline constexpr std::size_t kLength = 13;
}  // namespace ext_record

// One record of ARCHIVER.DAT (4.3x, in the data directory) and
// data/archiver.dat (5.x): 15 records one after another.
namespace archiver_dat {
inline constexpr std::size_t kSize = 336, kRecords = 15;
inline constexpr std::size_t kName = 0, kNameSize = 32;
inline constexpr std::size_t kExtension = 32, kExtensionSize = 4;
inline constexpr std::size_t kAddCommand = 36, kExtractCommand = 86, kListCommand = 136;
inline constexpr std::size_t kCommandSize = 50;
}  // namespace archiver_dat

// STATUS.DAT's change counters that 4.3x and 5.x boards raise on an upload.
namespace status_dat_43 {
inline constexpr std::size_t kFileChange = 62;  // filechange[7]; [1] counts uploads
inline constexpr std::size_t kFileChangeUploads = kFileChange + 1;
}  // namespace status_dat_43

// data/instance.dat on 5.x: one record per node at node * 100 (record 0 unused).
namespace instance_dat {
inline constexpr std::size_t kSize = 100;
inline constexpr std::size_t kNumber = 0, kUser = 2, kFlags = 4, kLocation = 6, kLastUpdate = 10;
inline constexpr unsigned kFlagOnline = 0x0001;  // a caller is on
inline constexpr unsigned kLocationDown = 0;     // the node's bbs is not running
inline constexpr unsigned kLocationEvent = 9;    // the node's bbs runs its event
}  // namespace instance_dat
