// Test surface of the file-virtualization question. The module never calls it.
#pragma once

// 1 or 0: IsFileVirtualizationOn answers that from now on instead of asking the token
// (Wine never virtualizes); -1 asks the token again.
void TestAnswerFileVirtualization(int nAnswer);
