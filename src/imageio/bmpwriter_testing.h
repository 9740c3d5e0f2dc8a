// Test surface of the bitmap writer. The module never calls it.
#pragma once

// Makes the n-th global-memory allocation of the writer from now fail (1 = the next
// one: the write source, the row-pointer array or the row buffer); 0 disarms. These
// small blocks cannot be made to fail otherwise.
void WriterTestFailAlloc(int n);
