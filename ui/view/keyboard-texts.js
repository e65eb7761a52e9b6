// Texts of the on-screen keyboard and of the computer keyboard as piano, with their lines
// in the keys help, in the four interface languages. A name that a screen reader reads for
// a button starts with the button's visible text.

const table = (texts) => Object.freeze(texts);

export const KEYBOARD_TEXTS = Object.freeze({
  en: table({
    screenKeyboard: 'On-screen keyboard',
    typingPiano: 'Computer keyboard as piano',
    offerScreenKeyboard: 'Play on the screen',
    screenKeysClearName: 'Clear: let every key of the on-screen keyboard go',
    hearChordShifted: 'Hear the chord (Shift+H)',
    keyHearShifted: 'Hear the chord (H plays a note while the computer keyboard is a piano)',
    keyTypingNotes: "Play notes: white keys on A S D F G H J K L ; ', black keys on W E T Y U O P",
    keyTypingOctave: 'An octave down, an octave up',
  }),
  ko: table({
    screenKeyboard: '화면 건반',
    typingPiano: '컴퓨터 키보드로 연주',
    offerScreenKeyboard: '화면 건반으로 연주',
    screenKeysClearName: '초기화: 화면 건반의 모든 건반 놓기',
    hearChordShifted: '코드 듣기 (Shift+H)',
    keyHearShifted: '코드 듣기 (컴퓨터 키보드로 연주하는 동안 H는 음을 냅니다)',
    keyTypingNotes: "음 연주: 흰 건반은 A S D F G H J K L ; ', 검은 건반은 W E T Y U O P",
    keyTypingOctave: '한 옥타브 아래, 한 옥타브 위',
  }),
  ja: table({
    screenKeyboard: '画面鍵盤',
    typingPiano: 'PCキーボードで演奏',
    offerScreenKeyboard: '画面鍵盤で弾く',
    screenKeysClearName: 'クリア：画面鍵盤のすべての鍵盤を離す',
    hearChordShifted: 'コードを聴く (Shift+H)',
    keyHearShifted: 'コードを聴く（PCキーボードで演奏中は H で音が鳴ります）',
    keyTypingNotes: "音を弾く：白鍵は A S D F G H J K L ; '、黒鍵は W E T Y U O P",
    keyTypingOctave: '1オクターブ下、1オクターブ上',
  }),
  zh: table({
    screenKeyboard: '屏幕键盘',
    typingPiano: '电脑键盘当钢琴',
    offerScreenKeyboard: '用屏幕键盘弹奏',
    screenKeysClearName: '清除：松开屏幕键盘上的所有键',
    hearChordShifted: '听和弦 (Shift+H)',
    keyHearShifted: '听和弦（电脑键盘当钢琴时，H 弹奏一个音）',
    keyTypingNotes: "弹奏音符：白键 A S D F G H J K L ; '，黑键 W E T Y U O P",
    keyTypingOctave: '降一个八度，升一个八度',
  }),
});
