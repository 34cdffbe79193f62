#!/usr/bin/python3
"""Writes the seed corpora of the fuzz targets of the program's small files:
play lists (corpus/play_list/), the settings file with its presets
(corpus/settings_file/), "PreSysEx.Ini" (corpus/sysex_presets/), quantize
preset texts (corpus/quantize_preset/) and the online library's list file and
program blocks (corpus/library_list/), and the plug-in probe's answer
(corpus/probe_answer/). Texts are code page 932 where the files
hold it. Run from the fuzz folder: /usr/bin/python3 make_reader_seeds.py"""
import os
import random

RNG = random.Random(932)


def sjis(text):
    return text.encode('cp932')


def write(target, seeds):
    folder = os.path.join('corpus', target)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


def play_list():
    return {
        'crlf': sjis('C:\\songs\\曲1.twf\r\nsongs/second.rwf\r\n'),
        'mixed_breaks': b'a.twf\rb.twf\nc.twf\r\n\r\nd.mid',
        'no_final_break': sjis('一曲目.twf'),
        'empty': b'',
        'broken_sjis': b'\x83\r\n\x81\x0a\xff\xfe.twf\r\n',
    }


def hexword(v):
    return '%04X' % (v & 0xffff)


def quantize_texts():
    normal = '00' + '04' + '01' + ''.join(hexword(v) for v in (960, 100, 0, 100, 0)) + '0401'
    normal += ''.join(hexword(v) for v in (480, 80, -10, 90, 5)) + '01'
    steps = 16
    groove = '01' + '01' + '04' + '02' + '02' + '01' + hexword(steps)
    groove += ''.join('%02X' % RNG.randrange(201) for _ in range(3 * steps))
    note = '02' + ''.join(hexword(v) for v in (127, 0, 2, -2, 0, 960, 0, 0, 1, 127, 5, 5, 1, 127, 0, 0))
    note += '01000100'
    chord = '03' + hexword(4) + hexword(-3) + hexword(1)
    return {
        'normal': normal,
        'groove': groove,
        'groove_huge_steps': '01010402020' + '1FFFF' + 'C8' * 40,
        'note': note,
        'chord': chord,
        'lower_case': normal.lower(),
        'damaged': '00zz04' + 'G' * 20,
        'short': '01',
    }


def quantize_preset():
    return {name: text.encode() for name, text in quantize_texts().items()}


def settings_file():
    lines = ['[Tonwerk]', 'Version=310', 'LoadSuccessful=1', 'InDevice0=2', 'OutDevice0=70', 'WInDevice0=-5',
             'WOutBit0=24', 'DefaultDevice=400', 'PlayBufSize=99999', 'PlayBufNum=2', 'FileBufSize=1',
             'LevelResolution=48', 'TimeOutDelay=0', 'CC3=200', 'Metro0NoteChannel=99', 'PlayMode=7',
             'History0=' + 'x' * 300, 'HistoryF0=C:\\曲\\', 'NewsHost=example.org:8080', 'InfoSize=-1',
             '[MTA]', 'DC5=99', 'DCC5=7', 'DC1023=3', '[InputFilter]', '3=0', '200=1',
             '[Quantize]'] + ['q%d=%s' % (i, t) for i, t in enumerate(quantize_texts().values())] + [
             '[EFX]', 'EFX=1', 'IEhall=' + '00000003' + '0000000A' * 16, 'IEshort=0003',
             '[PT]', 'PTup=' + 'FFFFFFFF' * 17 + 'tail', '[Screen]', 'one=', '[InAssign]', '0=5', '1=64', '2=x',
             '[OutAssign]', '0=-1', '63=-2', '[Global]', 'Logging=TRUE']
    return {
        'full': sjis('\r\n'.join(lines) + '\r\n'),
        'first_run': b'[Tonwerk]\nVersion=1\nPlayBufSize=16384\nPlayBufNum=8\nPriority=9\n',
        'empty': b'',
        'noise': bytes(RNG.randrange(256) for _ in range(400)),
    }


def sysex_presets():
    lines = ['[PSE]', '0=GM Reset,F0 7E 7F 09 01 F7,General MIDI on',
             '1=' + 'とても長いプリセットの名前です' + ',F0 41 10 42 12 40 00 7F 00 41 F7,GS reset',
             '2=Values,F0 43 V1 V2 Ch F7,comment, with comma', '3=OnlyName,', '4=no comma at all',
             '5=Long,' + ' '.join(['7F'] * 300) + ',many bytes', '6=Odd,F0 1 23 4,odd digits', '8=after gap,F0 F7,']
    return {
        'presets': sjis('\r\n'.join(lines) + '\r\n'),
        'full': ('[PSE]\n' + ''.join('%d=p%d,F0 %02X F7,c\n' % (i, i, i) for i in range(130))).encode(),
        'empty': b'',
        'no_section': b'0=a,b,c\n',
    }


def library_list():
    good = ['Bass,alice,Deep bass', 'Lead,bob,Saw, with comma', sjis('Pad,ユーザ,柔らかいパッド').decode('latin-1'),
            'FX,eve,../../etc/passwd', 'FX,eve,a/b', 'FX,eve,a\\b', 'FX,eve,', 'NoCommas', 'FX,eve,tab\tname']
    block = bytearray(600)
    block[4:4 + 10] = b'Plexhost\x00\x00'
    path_block = bytearray(600)
    path_block[4:4 + 16] = b'/tmp/evil.so\x00\x00\x00\x00'
    return {
        'list': '\r\n'.join(good).encode('latin-1'),
        'ok_reply': b'OK\r\n',
        'lf_only': b'Bass,a,b\nLead,c,d\n',
        'dot_names': b'FX,eve,.\r\nFX,eve,.x.\r\nFX,eve,..\r\n',
        'vst_block': bytes(block),
        'vst_path_block': bytes(path_block),
        'short_block': b'\x00' * 100,
    }


def probe_answer():
    return {
        'ok': b'ok 0 46616B65|46616B6520456666656374\n',
        'ok_synth': b'ok 1 4B616C766578\n',
        'fail': b'fail cannot load the library\n',
        'fail_no_reason': b'fail \n',
        'damaged': b'ok x 4\n',
        'no_line': b'ok 0 41',
        'huge_kind': b'ok 99999999999 41\n',
    }


def main():
    write('play_list', play_list())
    write('quantize_preset', quantize_preset())
    write('settings_file', settings_file())
    write('sysex_presets', sysex_presets())
    write('library_list', library_list())
    write('probe_answer', probe_answer())


if __name__ == '__main__':
    main()
