// Test surface of the composition's scratch memory. The module never calls it.
#pragma once

// Makes the n-th scratch allocation from now fail (1 = the next one); 0 disarms.
void ComposeTestFailScratch(int n);
