/* What the stand-in libraries that come with the reference host add to the host's
 * interface: the readers of the error records that q32Comm gathers, and the error records
 * that the stand-in q32File leaves itself. A host's own libraries need have none of this;
 * a host that runs against the stand-ins reads with it why a call failed. Plain C (C89
 * on) and C++; the readers are exported by q32Comm.dll (q32comm.def). */
#ifndef Q32STANDIN_H
#define Q32STANDIN_H

/* One error record as c32SetDLLErrInfo received it. */
typedef struct C32ERRRECORD {
  int nCode;
  int nUnit;
  int nRoutine;
  int nPlace;
} C32ERRRECORD;

#ifdef __cplusplus
extern "C" {
#endif

/* Number of records handed to c32SetDLLErrInfo since the last c32TestLogClear, by the
 * module and by the stand-ins alike (c32ResetDLLErrInfo does not clear the log). */
int c32TestLogCount(void);
/* Copies record i (0 = the oldest) into *pRecord; returns 1, or 0 when there is none. */
int c32TestLogGet(int i, C32ERRRECORD* pRecord);
/* Forgets every record and the count of resets. */
void c32TestLogClear(void);
/* Number of c32ResetDLLErrInfo calls since the last c32TestLogClear. */
int c32TestResetCount(void);

#ifdef __cplusplus
}
#endif

/* The stand-in q32File's own unit. Its records come before the module's in the log: the
 * module leaves none when the file library cannot open or describe a file or deliver its
 * pixels, so these say why. */
#define Q32FILE_UNIT 3100

/* Its routines. */
#define Q32FILE_OPEN 1    /* qfFileGetFileData: opening and describing a file */
#define Q32FILE_READ 2    /* qfFileRead: delivering the pixels */

/* Its codes, beside the host's 1001 (out of memory). */
#define Q32FILE_ERR_NOFILE 4001      /* the file does not exist (nor its folder) */
#define Q32FILE_ERR_NOOPEN 4002      /* the file cannot be opened: a folder, no access, or
                                        held by another program that shares no reading */
#define Q32FILE_ERR_NOREAD 4003      /* reading the file failed */
#define Q32FILE_ERR_DAMAGED 4010     /* damaged, cut short, or of a kind it does not read
                                        although its first bytes name a format it knows */
#define Q32FILE_ERR_TOOLARGE 4011    /* the image is larger than one buffer of q32Base
                                        holds, or a side is above 65535 pixels */

/* Places: for Q32FILE_OPEN, 1 opening the file, 2 reading it into memory, 3 its structure,
 * 4 the platform's decoder describing it; for Q32FILE_READ, 1 the platform's decoder
 * delivering the pixels, 2 the library's own rows, 3 reading a BMP's rows from the file. */

#endif /* Q32STANDIN_H */
