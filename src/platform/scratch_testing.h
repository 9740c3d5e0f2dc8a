// Test surface of the module's memory. The module never calls it.
#pragma once

// Makes the n-th allocation through AllocModuleMemory from now fail (1 = the next one);
// 0 disarms. It counts every scratch block of the composition and the readers and the
// writer's blocks (write source, row-pointer array, row buffer), whose out-of-memory
// paths cannot be reached otherwise.
void TestFailScratch(int n);
