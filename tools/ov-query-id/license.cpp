/*
 * Keeps the program's own terms and the notices of the libraries it names as one constant text,
 * and hands out a view of it.
 */
#include "tools/ov-query-id/license.h"

namespace ov::tool {

namespace {

// A raw string, so quotes and line breaks appear in the output just as they stand here, and
// indenting a line would change the text. It begins directly after the opening parenthesis to
// avoid an empty first line, and ends without a line break, which is left to whoever prints it. A
// closing parenthesis followed directly by a double quote would end the literal, so an added
// notice must not contain that pair. The list of libraries is written by hand and has to be kept
// in step with what the program links.
constexpr std::string_view kLicense = R"(ov-query-id
Copyright (c) The ov-query-id authors

Permission is hereby granted, free of charge, to any person obtaining a copy
of this software and associated documentation files (the "Software"), to deal
in the Software without restriction, including without limitation the rights
to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
copies of the Software, and to permit persons to whom the Software is
furnished to do so, subject to the following conditions:

The above copyright notice and this permission notice shall be included in all
copies or substantial portions of the Software.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE
AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,
OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE
SOFTWARE.

This program includes or links the following software, each under its own
terms:

RE2 (regular expressions)
Copyright (c) 2009 The RE2 Authors. All rights reserved.
Licensed under the BSD 3-Clause License: redistribution and use in source and
binary forms, with or without modification, are permitted provided that the
copyright notice, the list of conditions and the disclaimer are retained in
source and reproduced in binary distributions, and that the names of the
copyright holders are not used to endorse derived products without prior
written permission. THE SOFTWARE IS PROVIDED "AS IS" WITHOUT ANY WARRANTY.

OpenSSL (MD5, SHA-256, HMAC and TLS)
Copyright (c) 1998-2024 The OpenSSL Project Authors.
Licensed under the Apache License, Version 2.0 (the "License"); you may not use
this file except in compliance with the License. You may obtain a copy of the
License at https://www.apache.org/licenses/LICENSE-2.0. Distributed on an
"AS IS" BASIS, WITHOUT WARRANTIES OR CONDITIONS OF ANY KIND, either express or
implied.

libcurl (HTTPS transfers)
Copyright (c) 1996 - 2024, Daniel Stenberg, <daniel@haxx.se>, and many
contributors. All rights reserved.
Permission to use, copy, modify, and distribute this software for any purpose
with or without fee is hereby granted, provided that the above copyright notice
and this permission notice appear in all copies. THE SOFTWARE IS PROVIDED
"AS IS", WITHOUT WARRANTY OF ANY KIND.

JSON for Modern C++ (reading JSON)
Copyright (c) 2013-2022 Niels Lohmann <https://nlohmann.me>.
Licensed under the MIT License: permission is granted, free of charge, to deal
in the software without restriction, subject to the inclusion of the copyright
notice and permission notice in all copies or substantial portions. THE
SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND.)";

}  // namespace

// The view refers to a string literal, which lives as long as the program, so a caller may keep it
// without copying the text.
std::string_view licenseText() { return kLicense; }

}  // namespace ov::tool
