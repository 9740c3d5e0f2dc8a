// Calls of q32File beyond the host's interface: the test surface, and the writer of
// vector pictures used to make fixtures. The module never calls these.
#pragma once
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

// Number of FILEDATA32 blocks handed out by qfFileGetFileData and not yet freed.
int q32FileTestOpenBlocks(void);

// Makes the next qfFileWrite fail with nResult (0: the file could not be written, -1: the
// write procedure failed) after part of the file went to its temporary file, as a write
// cut short would. Any other value disarms.
void q32FileTestFailNextWrite(int nResult);

// Writes an object or template file ("qfo"/"tpl" format id in the block) that holds the
// picture. The main descriptor's width and height are the size it is drawn at (0 takes
// the picture's own bounds); a thumbnail-present word of 1 with a thumbnail descriptor of
// -1 × -1 marks the file as making thumbnails at any size. Results as qfFileWrite's.
int q32FileWriteMetafile(HGLOBAL hFileData, HENHMETAFILE hPicture);

#ifdef __cplusplus
}
#endif
