// Test surface of the system's answers. Neither the module nor the reference host calls
// it.
#pragma once

namespace wallrules {

// 1 or 0: IsFileVirtualizationOn answers that from now on instead of asking the token
// (Wine never virtualizes); -1 asks the token again.
void TestAnswerFileVirtualization(int nAnswer);

}  // namespace wallrules
