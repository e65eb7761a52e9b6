// Texts of the piano, "Symbol only" and the timing of a chord, in the four interface
// languages. {ms} is filled in with the milliseconds.

const table = (texts) => Object.freeze(texts);

export const EAR_TEXTS = Object.freeze({
  en: table({
    piano: 'Piano',
    hearChord: 'Hear the chord (H)',
    playEachChord: 'Play each new chord',
    playSound: 'Sound for my playing',
    symbolOnly: 'Symbol only (hold V to see the notes)',
    onTheBeat: 'on the beat',
    timingEarly: 'early {ms} ms',
    timingLate: 'late {ms} ms',
    pianoCredit: 'Piano: Salamander Grand Piano V3 by Alexander Holm (CC BY 3.0)',
  }),
  ko: table({
    piano: '피아노',
    hearChord: '코드 듣기 (H)',
    playEachChord: '새 코드마다 연주',
    playSound: '내 연주 소리 내기',
    symbolOnly: '코드 이름만 (V를 누르고 있으면 악보 보기)',
    onTheBeat: '박자에 맞음',
    timingEarly: '{ms} ms 빠름',
    timingLate: '{ms} ms 늦음',
    pianoCredit: '피아노: Salamander Grand Piano V3, Alexander Holm (CC BY 3.0)',
  }),
  ja: table({
    piano: 'ピアノ',
    hearChord: 'コードを聴く (H)',
    playEachChord: '新しいコードごとに演奏',
    playSound: '自分の演奏を鳴らす',
    symbolOnly: 'コード名のみ（Vを押している間は譜面を表示）',
    onTheBeat: 'ジャスト',
    timingEarly: '{ms} ms 早い',
    timingLate: '{ms} ms 遅い',
    pianoCredit: 'ピアノ: Salamander Grand Piano V3、Alexander Holm (CC BY 3.0)',
  }),
  zh: table({
    piano: '钢琴',
    hearChord: '听和弦 (H)',
    playEachChord: '每个新和弦自动播放',
    playSound: '为我的弹奏发声',
    symbolOnly: '仅显示和弦名（按住 V 查看乐谱）',
    onTheBeat: '准拍',
    timingEarly: '早 {ms} 毫秒',
    timingLate: '晚 {ms} 毫秒',
    pianoCredit: '钢琴：Salamander Grand Piano V3，Alexander Holm (CC BY 3.0)',
  }),
});
