/*
 * Turns numeric error records into readable English and prints them. Constant tables pair codes,
 * routines and failing places with phrases, and the meaning of a record is put together from
 * whichever rows match its four numbers. Records are copied out of the log from a given index
 * onwards, and the resulting vector can then be searched for the file library's first entry or
 * printed one line per record. Nothing here changes the log or keeps state between calls.
 */
#include "errrecords.h"

#include <cstdio>

#include "q32comm.h"
#include "q32standin.h"

namespace {

struct CodeWords {
  int nCode;
  const char* pszWords;
};
// The phrase for a code opens the sentence and others are appended to it, so these are fragments
// in lower case without a closing full stop.
const CodeWords kCodes[] = {
    {ERR_NOMEMORY, "out of memory"},
    {ERR_BADDATA,
     "image data that cannot be handled (no data, or a depth the module does not take)"},
    {ERR_UNKNOWNFORMAT, "the file's format is not recognised"},
    {ERR_WRITE,
     "a write failed: the wallpaper file (the disk is full, or another program holds the "
     "file) or the desktop settings"},
    {ERR_NOSIZE, "the image has no size"},
    {Q32FILE_ERR_NOFILE, "the file does not exist"},
    {Q32FILE_ERR_NOOPEN,
     "the file cannot be opened (a folder, no access, or held by a program that shares no "
     "reading)"},
    {Q32FILE_ERR_NOREAD, "reading the file failed"},
    {Q32FILE_ERR_DAMAGED, "the file is damaged or cut short"},
    {Q32FILE_ERR_TOOLARGE,
     "the image is larger than q32Base holds in one buffer (1 GiB of pixels, 65535 a side)"},
};

struct RoutineWords {
  int nUnit;
  int nRoutine;
  const char* pszWords;
};
// Routine numbers repeat between units: 1 is writing the wallpaper file in UNIT_IMAGEIO but
// pointing the desktop at it in UNIT_DESKTOP. A row therefore needs both numbers to match.
const RoutineWords kRoutines[] = {
    {UNIT_COMPOSE, 23, "making a mirrored tile"},
    {UNIT_COMPOSE, 25, "repeating a tile across"},
    {UNIT_COMPOSE, 26, "repeating a tile down"},
    {UNIT_COMPOSE, 30, "choosing the tile size that divides the screen"},
    {UNIT_IMAGEIO, 1, "writing the wallpaper file"},
    {UNIT_IMAGEIO, 3, "handing rows to q32File while writing"},
    {UNIT_IMAGEIO, 4, "reading an image file"},
    {UNIT_IMAGEIO, 6, "taking the pixel blocks q32File delivers while reading"},
    {UNIT_IMAGEIO, 8, "reading an object or template file"},
    {UNIT_IMAGEIO, 9, "taking the rows and blocks of an object or template file"},
    {UNIT_IMAGEIO, 10, "choosing the wallpaper file's folder"},
    {UNIT_DESKTOP, 1, "pointing the desktop at the wallpaper"},
    {UNIT_DESKTOP, 2, "removing the wallpaper"},
    {UNIT_PREVIEW, 7, "drawing the preview"},
    {Q32FILE_UNIT, Q32FILE_OPEN, "q32File opening and describing the file"},
    {Q32FILE_UNIT, Q32FILE_READ, "q32File delivering the pixels"},
};

// The stand-in file library's places, for every code.
struct FilePlaceWords {
  int nRoutine;
  int nPlace;
  const char* pszWords;
};
const FilePlaceWords kFilePlaces[] = {
    {Q32FILE_OPEN, 1, "opening it"},
    {Q32FILE_OPEN, 2, "reading it into memory"},
    {Q32FILE_OPEN, 3, "checking its structure"},
    {Q32FILE_OPEN, 4, "in the platform's decoder"},
    {Q32FILE_OPEN, 5, "making the block that describes it"},
    {Q32FILE_READ, 1, "in the platform's decoder"},
    {Q32FILE_READ, 2, "in q32File's own rows"},
    {Q32FILE_READ, 3, "reading the BMP's rows"},
};

// The failing points of the routines that have more than one.
struct PlaceWords {
  int nUnit;
  int nCode;
  int nRoutine;
  int nPlace;
  const char* pszWords;
};
// All four numbers must match. Place 5 of routine 1 in UNIT_IMAGEIO has words only with
// ERR_NOMEMORY; the same place with another code adds nothing to the text.
const PlaceWords kPlaces[] = {
    {UNIT_IMAGEIO, ERR_NOMEMORY, 1, 1, "no memory for the write's source record"},
    {UNIT_IMAGEIO, ERR_WRITE, 1, 2, "q32File could not write the file"},
    {UNIT_IMAGEIO, ERR_WRITE, 1, 4, "another program held the file open past q32File's wait"},
    {UNIT_IMAGEIO, ERR_NOMEMORY, 1, 5, "q32File ran out of memory while writing the file"},
    {UNIT_IMAGEIO, ERR_BADDATA, 1, 3,
     "the image is wider than 65535 pixels (or taller, for a format with a "
     "thumbnail)"},
    {UNIT_IMAGEIO, ERR_NOMEMORY, 3, 1, "no memory for the row-pointer array of a later request"},
    {UNIT_IMAGEIO, ERR_NOMEMORY, 3, 2, "no memory for the row-pointer array of the first request"},
    {UNIT_IMAGEIO, ERR_NOMEMORY, 3, 3, "no memory for the row buffer of the first request"},
    {UNIT_IMAGEIO, ERR_NOMEMORY, 3, 4, "no memory for the row buffer of a later request"},
    {UNIT_IMAGEIO, ERR_BADDATA, 4, 2, "bits per pixel that the module does not take"},
    {UNIT_IMAGEIO, ERR_NOMEMORY, 6, 1, "no memory to convert a block of CMYK pixels, which stays empty"},
    {UNIT_IMAGEIO, ERR_BADDATA, 8, 1, "the file's description cannot be locked"},
    {UNIT_IMAGEIO, ERR_NOSIZE, 8, 2, "the image would have no pixels"},
    {UNIT_IMAGEIO, ERR_NOMEMORY, 8, 3, "no memory for the image buffer"},
    {UNIT_IMAGEIO, ERR_BADDATA, 8, 4, "a depth that q32Base has no buffers for"},
    {UNIT_IMAGEIO, ERR_NOMEMORY, 9, 1, "no memory for a row, whose pixels stay empty"},
    {UNIT_IMAGEIO, ERR_NOMEMORY, 9, 2, "no memory for a block, whose pixels stay empty"},
    {UNIT_IMAGEIO, ERR_WRITE, 10, 1,
     "the user folder's path cannot be spelled in the code page, and it has no short form"},
    {UNIT_DESKTOP, ERR_WRITE, 1, 1, "the desktop settings could not be opened or written"},
    {UNIT_DESKTOP, ERR_WRITE, 1, 2, "the system refused the wallpaper"},
    {UNIT_DESKTOP, ERR_WRITE, 1, 3, "the desktop names another file than the one written"},
    {UNIT_DESKTOP, ERR_WRITE, 1, 4, "the system refused the desktop colour"},
    {UNIT_DESKTOP, ERR_WRITE, 2, 2, "the system refused to remove the wallpaper"},
    {UNIT_DESKTOP, ERR_WRITE, 2, 3, "the desktop still names a wallpaper"},
};

}  // namespace

// Builds the text from general to particular: code, routine, place. For example, ERR_WRITE in
// UNIT_IMAGEIO, routine 1, place 4 gives the words for a failed write, then "; writing the
// wallpaper file", then ": another program held the file open past q32File's wait".
std::string ErrorRecordMeaning(const C32ERRRECORD& r) {
  std::string text = "a code wphost does not know";
  for (const CodeWords& c : kCodes) {
    // The search runs on after a match, so of two rows with the same code the later would win. In
    // the place tables below, duplicate rows would both be appended.
    if (c.nCode == r.nCode) text = c.pszWords;
  }
  const char* pszWhere = nullptr;
  for (const RoutineWords& w : kRoutines) {
    if (w.nUnit == r.nUnit && w.nRoutine == r.nRoutine) pszWhere = w.pszWords;
  }
  // An unknown routine is said outright, whereas a place without a row is passed over silently,
  // leaving the text complete without it.
  text += pszWhere ? std::string("; ") + pszWhere : "; in a routine wphost does not know";
  if (r.nUnit == Q32FILE_UNIT) {
    for (const FilePlaceWords& p : kFilePlaces) {
      if (p.nRoutine == r.nRoutine && p.nPlace == r.nPlace) text += std::string(", ") + p.pszWords;
    }
  }
  for (const PlaceWords& p : kPlaces) {
    if (p.nUnit == r.nUnit && p.nCode == r.nCode && p.nRoutine == r.nRoutine && p.nPlace == r.nPlace)
      text += std::string(": ") + p.pszWords;
  }
  return text;
}

// The result points into the caller's vector: it must not be used after that vector is changed or
// destroyed, so don't pass a temporary and keep the pointer. With several matches the earliest in
// the vector is returned, with none nullptr.
const C32ERRRECORD* FileLibraryRecord(const std::vector<C32ERRRECORD>& records) {
  for (const C32ERRRECORD& r : records) {
    if (r.nUnit == Q32FILE_UNIT) return &r;
  }
  return nullptr;
}

// Taking c32TestLogCount() before an operation and passing it here afterwards yields the records
// added in between, provided the log was not cleared. A negative start reads from 0, and a start
// at or past the count gives an empty vector.
std::vector<C32ERRRECORD> ErrorRecordsSince(int nFirst) {
  std::vector<C32ERRRECORD> records;
  const int n = c32TestLogCount();
  for (int i = nFirst < 0 ? 0 : nFirst; i < n; ++i) {
    C32ERRRECORD r{};
    // A record that cannot be fetched is skipped, so positions in the result need not match log
    // indexes.
    if (c32TestLogGet(i, &r)) records.push_back(r);
  }
  return records;
}

// The raw numbers are printed beside the words, so a record that no table knows can still be
// identified. An empty list gets a line of its own, which tells "no errors" from output that was
// never printed.
void PrintErrorRecords(const std::vector<C32ERRRECORD>& records) {
  if (records.empty()) std::printf("error records: none\n");
  for (const C32ERRRECORD& r : records) {
    std::printf("error record: code %d unit %d routine %d place %d (%s)\n", r.nCode, r.nUnit,
                r.nRoutine, r.nPlace, ErrorRecordMeaning(r).c_str());
  }
}
