#!/usr/bin/env python3
"""Writes a plain-text document of the repository as a PDF resource, so that the documents the
program opens are kept as text and built like code: A4 pages, Helvetica, the first line as the
title, paragraphs separated by empty lines and wrapped to the page. The file is written under a
temporary name and renamed into place.

Usage: text-to-pdf.py <in.txt> <out.pdf>
"""
import os
import sys
import textwrap

PAGE_WIDTH, PAGE_HEIGHT, MARGIN = 595, 842, 56
BODY_SIZE, TITLE_SIZE, LEADING = 10, 16, 14
WRAP = 95  # characters of Helvetica 10 that fit the text width


def escaped(text):
    data = text.encode('cp1252', errors='replace')
    return data.replace(b'\\', b'\\\\').replace(b'(', b'\\(').replace(b')', b'\\)')


def lines_of(text):
    """(font size, line) pairs: the title, then the wrapped paragraphs with a gap between them."""
    paragraphs = [p.strip() for p in text.split('\n\n') if p.strip()]
    out = [(TITLE_SIZE, paragraphs[0].replace('\n', ' ')), (BODY_SIZE, '')] if paragraphs else []
    for paragraph in paragraphs[1:]:
        for source in paragraph.split('\n'):
            out.extend((BODY_SIZE, line) for line in textwrap.wrap(source, WRAP) or [''])
        out.append((BODY_SIZE, ''))
    return out


def pages_of(lines):
    per_page = (PAGE_HEIGHT - 2 * MARGIN) // LEADING
    return [lines[i:i + per_page] for i in range(0, len(lines), per_page)] or [[]]


def content_stream(page):
    parts = [b'BT', b'%d TL' % LEADING, b'%d %d Td' % (MARGIN, PAGE_HEIGHT - MARGIN)]
    for size, line in page:
        parts.append(b'/F1 %d Tf (%s) Tj T*' % (size, escaped(line)))
    parts.append(b'ET')
    return b'\n'.join(parts)


def write_pdf(title, pages, path):
    objects = []  # bodies of objects 1..n
    page_ids = [4 + 2 * i for i in range(len(pages))]
    objects.append(b'<< /Type /Catalog /Pages 2 0 R >>')
    objects.append(b'<< /Type /Pages /Kids [%s] /Count %d >>' %
                   (b' '.join(b'%d 0 R' % i for i in page_ids), len(pages)))
    objects.append(b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>')
    for page_id, page in zip(page_ids, pages):
        stream = content_stream(page)
        objects.append(b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /Font << /F1 3 0 R >> >> '
                       b'/Contents %d 0 R >>' % (PAGE_WIDTH, PAGE_HEIGHT, page_id + 1))
        objects.append(b'<< /Length %d >>\nstream\n%s\nendstream' % (len(stream), stream))
    objects.append(b'<< /Title (%s) /Creator (Korvane) >>' % escaped(title))
    data = bytearray(b'%PDF-1.4\n')
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(data))
        data += b'%d 0 obj\n%s\nendobj\n' % (number, body)
    xref = len(data)
    data += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1)
    data += b''.join(b'%010d 00000 n \n' % offset for offset in offsets)
    data += b'trailer\n<< /Size %d /Root 1 0 R /Info %d 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (
        len(objects) + 1, len(objects), xref)
    partial = path + '.partial'
    with open(partial, 'wb') as out:
        out.write(data)
    os.replace(partial, path)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write('usage: text-to-pdf.py <in.txt> <out.pdf>\n')
        return 2
    with open(argv[1], encoding='utf-8') as source:
        text = source.read()
    lines = lines_of(text)
    write_pdf(lines[0][1] if lines else '', pages_of(lines), argv[2])
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
