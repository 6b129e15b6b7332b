/*
 * Builds the catalogue of materials at compile time, remembers which table files were found, and
 * fetches single stored values from them. Set-up checks each candidate file and closes it again; a
 * probe then runs from findTablebase through getTablebaseIndex to getTablebaseValue, which opens
 * the file on first use and reads through the page cache or straight from the file. Directories,
 * registrations, descriptors and cache pointers are shared state without a lock, so callers must
 * serialise the calls. Files and cache can be set up in either order: each step closes the open
 * files but keeps what the other one set.
 */
#include "search/tbaccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/io.h"

namespace {

// --- The catalogue ------------------------------------------------------------

// The material of one side besides its king: at most three men.
constexpr int MAX_SIDE_MEN = MAX_TABLEBASE_MEN - 2;
constexpr int NUMBER_OF_SIDE_MATERIALS = 56;  // multisets of 0-3 men over 5 kinds
constexpr int MAX_TABLES = 160;  // 145 materials of three to five men
constexpr int KIND_VALUE[5] = {1, 3, 3, 5, 9};
constexpr char KIND_LETTER[5] = {'p', 'n', 'b', 'r', 'q'};
// The first slot of each kind in a piece list, and the king's slot.
constexpr int KIND_SLOT[5] = {0, 3, 6, 9, 12};
constexpr int KING_SLOT = 15;

// Lookup chain: five counts become a code, sideOfCode turns the code into a side number, and two
// side numbers select a signed table number. Zero in `table` means no such table, so material[0]
// stays unused.
struct Catalogue {
  std::int32_t sideCount[NUMBER_OF_SIDE_MATERIALS][5];
  std::int8_t sideOfCode[1024];  // code: 4-ary digits pawns .. queens; -1 beyond 3 men
  std::int16_t table[NUMBER_OF_SIDE_MATERIALS][NUMBER_OF_SIDE_MATERIALS];  // signed table numbers
  TablebaseMaterial material[MAX_TABLES + 1];
  std::int32_t numberOfTables;
};

// Each count must lie in 0 to 3, or the digits run into each other. A queen and a pawn give 1 +
// 256 = 257; the largest code, 1023, just fits sideOfCode.
constexpr int getSideCode(const std::int32_t* count) {
  return count[0] + 4 * count[1] + 16 * count[2] + 64 * count[3] + 256 * count[4];
}

// Positive when side a has the larger material.
constexpr int compareSides(const std::int32_t* a, const std::int32_t* b) {
  int valueA = 0, valueB = 0;
  for (int kind = 0; kind < 5; kind++) {
    valueA += KIND_VALUE[kind] * a[kind];
    valueB += KIND_VALUE[kind] * b[kind];
  }
  // Points decide first; equal points fall through to the counts from queens down. Bishop against
  // knight is 3 to 3, so the bishop's side comes first and the table is "kbkn". Zero is left for
  // identical material.
  if (valueA != valueB) return valueA - valueB;
  for (int kind = 4; kind >= 0; kind--) {
    if (a[kind] != b[kind]) return a[kind] - b[kind];
  }
  return 0;
}

// Writes no terminating NUL: the name relies on the zero-initialised catalogue. Two kings and
// three men make at most five letters.
constexpr void appendSideName(const std::int32_t* count, char* name, int* length) {
  name[(*length)++] = 'k';
  for (int kind = 4; kind >= 0; kind--) {
    for (int i = 0; i < count[kind]; i++) name[(*length)++] = KIND_LETTER[kind];
  }
}

constexpr Catalogue buildCatalogue() {
  Catalogue catalogue{};
  // Zero is a valid side number (the bare king), so unused codes need -1.
  for (std::int8_t& side : catalogue.sideOfCode) side = -1;
  int sides = 0;
  for (int code = 0; code < 1024; code++) {
    std::int32_t count[5] = {code & 3, (code >> 2) & 3, (code >> 4) & 3, (code >> 6) & 3, (code >> 8) & 3};
    if (count[0] + count[1] + count[2] + count[3] + count[4] > MAX_SIDE_MEN) continue;
    for (int kind = 0; kind < 5; kind++) catalogue.sideCount[sides][kind] = count[kind];
    catalogue.sideOfCode[code] = static_cast<std::int8_t>(sides++);
  }
  int tables = 0;
  for (int a = 0; a < NUMBER_OF_SIDE_MATERIALS; a++) {
    // Starting b at a visits each unordered pair once; the opposite order is covered by the
    // negated entry below.
    for (int b = a; b < NUMBER_OF_SIDE_MATERIALS; b++) {
      const std::int32_t* countA = catalogue.sideCount[a];
      const std::int32_t* countB = catalogue.sideCount[b];
      int menA = 0, menB = 0;
      for (int kind = 0; kind < 5; kind++) menA += countA[kind], menB += countB[kind];
      // Skips the two bare kings and pairs with more than three men besides the kings; their
      // entries in `table` stay 0.
      if (menA + menB == 0 || menA + menB > MAX_SIDE_MEN) continue;
      const bool aFirst = compareSides(countA, countB) >= 0;
      const int first = aFirst ? a : b;
      const int second = aFirst ? b : a;
      TablebaseMaterial& material = catalogue.material[++tables];
      int length = 0;
      for (int kind = 0; kind < 5; kind++) {
        material.count[0][kind] = catalogue.sideCount[first][kind];
        material.count[1][kind] = catalogue.sideCount[second][kind];
      }
      appendSideName(material.count[0], material.name, &length);
      appendSideName(material.count[1], material.name, &length);
      material.men = menA + menB + 2;
      material.entryCount = 1;
      // 64 to the power of the men: 262144 for three men, 1073741824 for five.
      for (int i = 0; i < material.men; i++) material.entryCount *= 64;
      catalogue.table[first][second] = static_cast<std::int16_t>(tables);
      // With equal material on both sides there is one entry only, and it must stay positive:
      // White then counts as the first side.
      if (first != second) catalogue.table[second][first] = static_cast<std::int16_t>(-tables);
    }
  }
  catalogue.numberOfTables = tables;
  return catalogue;
}

constexpr Catalogue catalogue = buildCatalogue();
// One man: 5 tables. Two men: 15 on one side plus 15 split one each. Three men: 35 on one side
// plus 5 * 15 split two to one. Together 5 + 30 + 110 = 145.
static_assert(catalogue.numberOfTables == 145);
static_assert(catalogue.numberOfTables <= MAX_TABLES);

// The range check the other functions rely on. A negated number from findTablebase gives null
// here, so callers must pass its absolute value.
const TablebaseMaterial* materialOf(int table) {
  return table >= 1 && table <= catalogue.numberOfTables ? &catalogue.material[table] : nullptr;
}

// --- Registered files ---------------------------------------------------------------

constexpr int MAX_DIRECTORIES = 16;
constexpr int MAX_DIRECTORY_LENGTH = 1023;
constexpr int FILE_NAME_SIZE = 32;
// Directory, slash, and a name whose size already includes the NUL: 1023 + 1 + 32 = 1056.
constexpr int PATH_SIZE = MAX_DIRECTORY_LENGTH + 1 + FILE_NAME_SIZE;

// Copies of the names, because files are opened by directory number long after the caller's list
// was parsed.
char directories[MAX_DIRECTORIES][MAX_DIRECTORY_LENGTH + 1];
int numberOfDirectories = 0;

// Three states: not registered (both -1), registered but closed, and registered with an open
// descriptor.
struct TableFile {
  std::int32_t directory;  // -1: not registered
  int descriptor;          // -1: closed
};
using TableFiles = std::array<std::array<TableFile, 2>, MAX_TABLES + 1>;
// Zero-initialised entries would claim directory 0 and descriptor 0, both valid values, so each
// entry is set to -1 explicitly.
constexpr TableFiles noTableFiles = [] {
  TableFiles files{};
  for (auto& table : files) table = {TableFile{-1, -1}, TableFile{-1, -1}};
  return files;
}();
TableFiles tableFiles = noTableFiles;

TableFile* fileOf(int table, int side) {
  return materialOf(table) != nullptr && (side == 0 || side == 1) ? &tableFiles[table][side] : nullptr;
}

// Returns false when the path does not fit.
bool getPath(int directory, int table, int side, char* path) {
  char name[FILE_NAME_SIZE];
  if (getTablebaseFileName(table, side, name, sizeof(name)) != 0) return false;
  const int length = std::snprintf(path, PATH_SIZE, "%s/%s", directories[directory], name);
  // snprintf returns the length it needed, so a result of PATH_SIZE or more means the path was cut
  // off.
  return length > 0 && length < PATH_SIZE;
}

// Reads exactly count bytes at offset; false on an error or a short file.
bool readAt(int descriptor, std::uint64_t offset, unsigned char* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    // pread may return fewer bytes than asked for, so the loop continues at offset + done. It does
    // not depend on the descriptor's file position.
    const ssize_t got = pread(descriptor, buffer + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    // Zero means end of file; giving up here also keeps the loop from spinning on a short file.
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// Opens the file of the table and side in the directory when it is one of
// ours: a regular file of the expected size with the expected header.
int openTableFile(int directory, int table, int side) {
  char path[PATH_SIZE];
  if (!getPath(directory, table, side, path)) return -1;
  const int descriptor = open(path, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return -1;
  struct stat status;
  unsigned char header[TABLEBASE_HEADER_SIZE];
  unsigned char expected[TABLEBASE_HEADER_SIZE];
  getTablebaseHeader(table, side, expected);
  // For "kqk" this is 32 + 2 * 262144 = 524320 bytes. The exact match means that an index below
  // entryCount lies inside the file as it was when checked.
  const std::uint64_t size = TABLEBASE_HEADER_SIZE + 2 * materialOf(table)->entryCount;
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<std::uint64_t>(status.st_size) != size || !readAt(descriptor, 0, header, sizeof(header)) ||
      std::memcmp(header, expected, sizeof(header)) != 0) {
    close(descriptor);
    return -1;
  }
  return descriptor;
}

// After a failure the file is given up: logged once, then no longer
// registered.
void dropTableFile(int table, int side, const char* what) {
  // Not checked for null: callers pass only a table and side that fileOf has already accepted. The
  // path must be built before the entry is reset, since it needs the directory number. Pages of
  // the file still in the cache are no longer reached, because getTablebaseValue tests the
  // registration first.
  TableFile* file = fileOf(table, side);
  char path[PATH_SIZE];
  if (!getPath(file->directory, table, side, path)) path[0] = 0;
  logMessage("### Could not %s tablebase file %s; it is no longer used. ###\n", what, path);
  if (file->descriptor >= 0) close(file->descriptor);
  *file = {-1, -1};
}

// --- The page cache -------------------------------------------------------------------
// Direct-mapped: each slot holds one page of one file, found by a hash of
// (table, side, page). The block starts with one tag of 8 bytes per slot
// (file key, 0 for an empty slot, and page number), then the pages.

constexpr std::size_t TAG_SIZE = 8;
unsigned char* cacheTags = nullptr;
unsigned char* cachePages = nullptr;
// Zero means no cache: reads then bypass it, and getCacheSlot must not be called.
std::size_t cacheSlots = 0;
std::size_t cachePageBytes = 0;

void clearCacheTags() {
  if (cacheSlots != 0) std::memset(cacheTags, 0, cacheSlots * TAG_SIZE);
}

// The smallest key is 3 (table 1, side 0), so no key equals the 0 of an empty tag. Keys are
// distinct: table 7 gives 15 and 16, table 8 starts at 17.
std::uint32_t getFileKey(int table, int side) { return static_cast<std::uint32_t>(2 * table + side + 1); }

std::size_t getCacheSlot(std::uint32_t key, std::uint32_t page) {
  // The products wrap modulo 2^32 on purpose; the shift then folds high bits into the low ones
  // before the remainder is taken.
  std::uint32_t hash = key * 0x9e3779b1u ^ page * 0x85ebca77u;
  hash ^= hash >> 15;
  return static_cast<std::size_t>(hash % cacheSlots);
}

// Assembles the bytes by hand so the result does not depend on the machine's byte order: 02 80
// becomes 0x8002, which is -32766.
int decodeValue(const unsigned char* bytes) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

// With the limit of 1000 moves, wins span 31767 to 32766 and losses -32766 to -31766. Anything
// else except 0 and the no-value mark is treated as damage.
bool isPlausibleValue(int value) {
  return value == 0 || value == TABLEBASE_ACCESS_NO_VALUE ||
         (value > 0 && 32767 - value <= MAX_TABLEBASE_MATE_DISTANCE) ||
         (value < 0 && value + 32766 >= 0 && value + 32766 <= MAX_TABLEBASE_MATE_DISTANCE);
}

}  // namespace

// --- Catalogue and format -----------------------------------------------------------------

int getNumberOfTablebases() { return catalogue.numberOfTables; }

const TablebaseMaterial* getTablebaseMaterial(int table) { return materialOf(table); }

// The name must have the larger side first: "kqk" is found, "kkq" is not.
int findTablebaseByName(const char* name) {
  if (name == nullptr) return 0;
  for (int table = 1; table <= catalogue.numberOfTables; table++) {
    if (std::strcmp(catalogue.material[table].name, name) == 0) return table;
  }
  return 0;
}

int getTablebaseFileName(int table, int side, char* buffer, std::size_t size) {
  const TablebaseMaterial* material = materialOf(table);
  if (material == nullptr || (side != 0 && side != 1) || size == 0) return -1;
  // The letter names the table's side, not a colour: 'w' is the first side even when Black holds
  // that material.
  const int length = std::snprintf(buffer, size, "%s_%c.otb", material->name, side == 0 ? 'w' : 'b');
  return length > 0 && static_cast<std::size_t>(length) < size ? 0 : -1;
}

void getTablebaseHeader(int table, int side, unsigned char header[TABLEBASE_HEADER_SIZE]) {
  // Clearing first supplies the name's padding and the trailing zeros, so openTableFile can
  // compare all 32 bytes at once.
  std::memset(header, 0, TABLEBASE_HEADER_SIZE);
  std::memcpy(header, "OMBRTB01", 8);
  const TablebaseMaterial* material = materialOf(table);
  if (material != nullptr) std::memcpy(header + 8, material->name, std::strlen(material->name));
  header[24] = side == 0 ? 'w' : 'b';
}

// --- The operations -------------------------------------------------------------------------

int initializeTablebaseAccess(const char* pathList) {
  // Must come before the table is reset, or the open descriptors would be lost without being
  // closed.
  closeTablebaseFiles();
  tableFiles = noTableFiles;
  // Tags identify table and side but not the directory, so old pages would otherwise answer for
  // files from the new list.
  clearCacheTags();
  numberOfDirectories = 0;
  const char* text = pathList != nullptr ? pathList : "";
  while (*text != 0) {
    const std::size_t length = std::strcspn(text, ",:;");
    // Empty pieces, as in "a,,b", are passed over.
    if (length > 0) {
      if (length > static_cast<std::size_t>(MAX_DIRECTORY_LENGTH) || numberOfDirectories == MAX_DIRECTORIES) {
        logMessage("### Tablebase directory skipped (more than %d directories or %d characters): %.*s ###\n",
                   MAX_DIRECTORIES, MAX_DIRECTORY_LENGTH, static_cast<int>(length < 200 ? length : 200), text);
      } else {
        std::memcpy(directories[numberOfDirectories], text, length);
        directories[numberOfDirectories][length] = 0;
        numberOfDirectories++;
      }
    }
    text += length;
    // Steps over the separator, but never past the terminating NUL.
    if (*text != 0) text++;
  }

  int largest = 0;
  for (int table = 1; table <= catalogue.numberOfTables; table++) {
    for (int side = 0; side < 2; side++) {
      for (int directory = 0; directory < numberOfDirectories; directory++) {
        const int descriptor = openTableFile(directory, table, side);
        if (descriptor >= 0) {
          // Opened only as a check; getTablebaseValue opens it again when a value is needed.
          close(descriptor);
          tableFiles[table][side].directory = directory;
          if (catalogue.material[table].men > largest) largest = catalogue.material[table].men;
          // The first directory holding a valid file wins; later copies are not looked at.
          break;
        }
      }
    }
  }
  return largest;
}

int setTablebaseAccessCache(void* block, std::uint64_t size) {
  closeTablebaseFiles();
  // The old cache is dropped before the new block is judged, so a refused block leaves no cache at
  // all.
  cacheTags = cachePages = nullptr;
  cacheSlots = cachePageBytes = 0;
  if (block == nullptr || size < MIN_TABLEBASE_CACHE_SIZE) return 0;
  const std::size_t usable = size > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(size);
  // Halves the page until the block holds at least 64 slots or the page is down to 32 bytes, so a
  // small block still keeps several places in the files.
  std::size_t pageBytes = 4096;
  while (pageBytes > 32 && usable / (pageBytes + TAG_SIZE) < 64) pageBytes /= 2;
  // A block of 4194304 bytes gives 4194304 / 4104 = 1022 slots. The minimum of 56 bytes gives 56 /
  // 40 = 1, so an accepted block has at least one slot.
  cacheSlots = usable / (pageBytes + TAG_SIZE);
  cachePageBytes = pageBytes;
  cacheTags = static_cast<unsigned char*>(block);
  cachePages = cacheTags + cacheSlots * TAG_SIZE;
  clearCacheTags();
  return 1;
}

void closeTablebaseFiles() {
  for (auto& table : tableFiles) {
    for (TableFile& file : table) {
      if (file.descriptor >= 0) close(file.descriptor);
      // The directory number stays, so the file remains registered.
      file.descriptor = -1;
    }
  }
}

int findTablebase(const int* counts) {
  int side[2];
  for (int color = 0; color < 2; color++) {
    std::int32_t count[5];
    for (int kind = 0; kind < 5; kind++) {
      count[kind] = counts[5 * color + kind];
      // Must precede getSideCode, which needs every count within one 4-ary digit.
      if (count[kind] < 0 || count[kind] > MAX_SIDE_MEN) return 0;
    }
    side[color] = catalogue.sideOfCode[getSideCode(count)];
    if (side[color] < 0) return 0;
  }
  // Two valid sides can still be too many together, such as three men against one; that entry is
  // 0.
  return catalogue.table[side[0]][side[1]];
}

int isTablebaseRegistered(int table, int side) {
  const TableFile* file = fileOf(table, side);
  return file != nullptr && file->directory >= 0 ? 1 : 0;
}

std::uint64_t getTablebaseIndex(int table, int side, const std::int32_t* firstList, const std::int32_t* secondList,
                                int epSquare, int invert) {
  // Larger than any entryCount, so getTablebaseValue answers it with no value.
  constexpr std::uint64_t INVALID = ~0ull;
  const TablebaseMaterial* material = materialOf(table);
  if (material == nullptr || (side != 0 && side != 1)) return INVALID;
  // XOR with 56 reverses the rank and keeps the file: e2 (12) becomes e7 (52).
  const int flip = invert != 0 ? 56 : 0;

  // The squares of each side by kind, in table orientation.
  int squares[2][6][3];
  for (int s = 0; s < 2; s++) {
    const std::int32_t* list = s == 0 ? firstList : secondList;
    for (int kind = 0; kind < 5; kind++) {
      for (int i = 0; i < material->count[s][kind]; i++) {
        const int square = list[KIND_SLOT[kind] + i];
        if (square < 0 || square > 63) return INVALID;
        squares[s][kind][i] = square ^ flip;
      }
    }
    if (list[KING_SLOT] < 0 || list[KING_SLOT] > 63) return INVALID;
    squares[s][5][0] = list[KING_SLOT] ^ flip;
  }

  // A pawn that can be taken en passant moves to the first rank of its file.
  if (epSquare >= 0 && epSquare <= 63) {
    const int ep = epSquare ^ flip;
    const int victimSide = 1 - side;
    // The pawn stands one rank behind the en-passant square as seen by the side to move. With side
    // 0 to move and d6 (43), it is on d5 (35) and gets marked as d1 (3). If no pawn stands there,
    // nothing changes.
    const int victimSquare = side == 0 ? ep - 8 : ep + 8;
    for (int i = 0; i < material->count[victimSide][TB_PAWNS]; i++) {
      if (squares[victimSide][TB_PAWNS][i] == victimSquare) {
        squares[victimSide][TB_PAWNS][i] = ep & 7;
        break;
      }
    }
  }

  std::uint64_t index = 0;
  for (int s = 0; s < 2; s++) {
    for (int kind = 0; kind < 6; kind++) {
      const int count = kind == 5 ? 1 : material->count[s][kind];
      int* group = squares[s][kind];
      // Highest square first (the mirror and the en-passant mark may have
      // changed the order).
      for (int i = 1; i < count; i++) {
        for (int j = i; j > 0 && group[j - 1] < group[j]; j--) {
          const int swap = group[j];
          group[j] = group[j - 1];
          group[j - 1] = swap;
        }
      }
      // For "kqk" with queen d1, king e1 and the other king e8: (3 * 64 + 4) * 64 + 60 = 12604.
      for (int i = 0; i < count; i++) index = index * 64 + static_cast<std::uint64_t>(group[i]);
    }
  }
  return index;
}

int getTablebaseValue(int table, int side, std::uint64_t index) {
  TableFile* file = fileOf(table, side);
  if (file == nullptr || file->directory < 0 || index >= materialOf(table)->entryCount) {
    return TABLEBASE_ACCESS_NO_VALUE;
  }
  // The file is checked again on each opening, since it may have changed after registration. It
  // then stays open until closeTablebaseFiles or a failure.
  if (file->descriptor < 0) {
    file->descriptor = openTableFile(file->directory, table, side);
    if (file->descriptor < 0) {
      dropTableFile(table, side, "open or check");
      return TABLEBASE_ACCESS_NO_VALUE;
    }
  }

  int value;
  if (cacheSlots == 0) {
    unsigned char bytes[2];
    if (!readAt(file->descriptor, TABLEBASE_HEADER_SIZE + 2 * index, bytes, 2)) {
      dropTableFile(table, side, "read");
      return TABLEBASE_ACCESS_NO_VALUE;
    }
    value = decodeValue(bytes);
  } else {
    const std::uint64_t pageValues = cachePageBytes / 2;
    // With 4096-byte pages a page holds 2048 values, so index 5000 is on page 2, which starts at
    // value 4096; the value is number 904 in that page.
    const std::uint32_t page = static_cast<std::uint32_t>(index / pageValues);
    const std::uint32_t key = getFileKey(table, side);
    const std::size_t slot = getCacheSlot(key, page);
    unsigned char* tag = cacheTags + slot * TAG_SIZE;
    unsigned char* data = cachePages + slot * cachePageBytes;
    std::uint32_t tagKey, tagPage;
    // Copied with memcpy because nothing here requires the caller's block to be aligned.
    std::memcpy(&tagKey, tag, 4);
    std::memcpy(&tagPage, tag + 4, 4);
    if (tagKey != key || tagPage != page) {
      const std::uint64_t start = static_cast<std::uint64_t>(page) * pageValues;
      const std::uint64_t values = materialOf(table)->entryCount - start;
      const std::size_t bytes = static_cast<std::size_t>(values < pageValues ? 2 * values : cachePageBytes);
      if (!readAt(file->descriptor, TABLEBASE_HEADER_SIZE + 2 * start, data, bytes)) {
        // The failed read may have overwritten part of the slot while its tag still names the
        // earlier page, so the tag must be emptied.
        std::memset(tag, 0, TAG_SIZE);
        dropTableFile(table, side, "read");
        return TABLEBASE_ACCESS_NO_VALUE;
      }
      // The tag is written only once the whole page has been read, so a matching tag implies
      // complete data.
      std::memcpy(tag, &key, 4);
      std::memcpy(tag + 4, &page, 4);
    }
    value = decodeValue(data + 2 * (index % pageValues));
  }
  // An implausible value counts as no value for this index only; the file stays registered.
  return isPlausibleValue(value) ? value : TABLEBASE_ACCESS_NO_VALUE;
}
