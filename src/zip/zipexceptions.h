#pragma once

#include <stdexcept>

// The archive is the one part of the program that reports misuse by exceptions: calling it in a
// state where the call makes no sense (not open, index out of range, no memory for a buffer).
// Failures of the work itself are never thrown to the caller; they come back as a result and a text.

class ZipRuntimeException : public std::runtime_error
{
public:
    ZipRuntimeException() : std::runtime_error("") {}
    explicit ZipRuntimeException(const char *what) : std::runtime_error(what) {}
};

class ZipOutOfBoundsException : public std::out_of_range
{
public:
    ZipOutOfBoundsException() : std::out_of_range("") {}
};

class ZipOutOfMemoryException : public std::runtime_error
{
public:
    ZipOutOfMemoryException() : std::runtime_error("") {}
};
