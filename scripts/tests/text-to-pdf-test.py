#!/usr/bin/env python3
"""The documents' PDF writer on a text of several pages: every cross-reference offset names its
object, the page count follows the text's length, each line is drawn once with its brackets
escaped, and nothing is left under the temporary name."""
import os
import re
import subprocess
import sys
import tempfile

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'text-to-pdf.py')


def main():
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, 'in.txt')
        target = os.path.join(folder, 'out.pdf')
        paragraphs = ['Licence (test)'] + ['Paragraph %d (with brackets) and a backslash \\ here.' % i for i in range(80)]
        with open(source, 'w', encoding='utf-8') as out:
            out.write('\n\n'.join(paragraphs) + '\n')
        subprocess.run([sys.executable, SCRIPT, source, target], check=True)
        data = open(target, 'rb').read()
        assert data.startswith(b'%PDF-1.4\n') and data.endswith(b'%%EOF\n'), 'header or trailer missing'
        assert not os.path.exists(target + '.partial'), 'temporary file left'
        start = int(re.search(rb'startxref\n(\d+)\n', data).group(1))
        assert data[start:start + 4] == b'xref', 'startxref does not name the table'
        count = int(re.search(rb'xref\n0 (\d+)\n', data).group(1))
        offsets = re.findall(rb'(\d{10}) 00000 n ', data[start:])
        assert len(offsets) == count - 1, 'table and object count differ'
        for number, offset in enumerate(offsets, start=1):
            assert data[int(offset):].startswith(b'%d 0 obj\n' % number), 'object %d misplaced' % number
        pages = int(re.search(rb'/Type /Pages /Kids \[[^\]]*\] /Count (\d+)', data).group(1))
        # 80 paragraphs of one line and a gap each, the title and its gap: 162 lines, 52 a page.
        assert pages == 4, 'pages: %d' % pages
        for i in range(80):
            line = b'(Paragraph %d \\(with brackets\\) and a backslash \\\\ here.) Tj' % i
            assert data.count(line) == 1, 'line %d drawn %d times' % (i, data.count(line))
        for match in re.finditer(rb'<< /Length (\d+) >>\nstream\n', data):
            length = int(match.group(1))
            assert data[match.end() + length:match.end() + length + 10] == b'\nendstream', 'stream length wrong'
    print('ok')
    return 0


if __name__ == '__main__':
    sys.exit(main())
