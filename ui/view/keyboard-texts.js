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
    keyTypingLower:
      'Play the lower octave: white keys on Z X C V B N M , . /, black keys on S D G H J L ;',
    keyTypingUpper:
      'Play the octave above: white keys on Q W E R T Y U I O P, black keys on 2 3 5 6 7 9 0',
    keyTypingOctave: 'An octave down, an octave up',
    symbolOnlyShifted: 'Symbol only (hold Shift+V to see the notes)',
  }),
  ko: table({
    screenKeyboard: '화면 건반',
    typingPiano: '컴퓨터 키보드로 연주',
    offerScreenKeyboard: '화면 건반으로 연주',
    screenKeysClearName: '초기화: 화면 건반의 모든 건반 놓기',
    hearChordShifted: '코드 듣기 (Shift+H)',
    keyHearShifted: '코드 듣기 (컴퓨터 키보드로 연주하는 동안 H는 음을 냅니다)',
    keyTypingLower: '아래 옥타브 연주: 흰 건반은 Z X C V B N M , . /, 검은 건반은 S D G H J L ;',
    keyTypingUpper: '위 옥타브 연주: 흰 건반은 Q W E R T Y U I O P, 검은 건반은 2 3 5 6 7 9 0',
    keyTypingOctave: '한 옥타브 아래, 한 옥타브 위',
    symbolOnlyShifted: '코드 이름만 (Shift+V를 누르고 있으면 악보 보기)',
  }),
  ja: table({
    screenKeyboard: '画面鍵盤',
    typingPiano: 'PCキーボードで演奏',
    offerScreenKeyboard: '画面鍵盤で弾く',
    screenKeysClearName: 'クリア：画面鍵盤のすべての鍵盤を離す',
    hearChordShifted: 'コードを聴く (Shift+H)',
    keyHearShifted: 'コードを聴く（PCキーボードで演奏中は H で音が鳴ります）',
    keyTypingLower: '下のオクターブを弾く：白鍵は Z X C V B N M , . /、黒鍵は S D G H J L ;',
    keyTypingUpper: '上のオクターブを弾く：白鍵は Q W E R T Y U I O P、黒鍵は 2 3 5 6 7 9 0',
    keyTypingOctave: '1オクターブ下、1オクターブ上',
    symbolOnlyShifted: 'コード名のみ（Shift+Vを押している間は譜面を表示）',
  }),
  zh: table({
    screenKeyboard: '屏幕键盘',
    typingPiano: '电脑键盘当钢琴',
    offerScreenKeyboard: '用屏幕键盘弹奏',
    screenKeysClearName: '清除：松开屏幕键盘上的所有键',
    hearChordShifted: '听和弦 (Shift+H)',
    keyHearShifted: '听和弦（电脑键盘当钢琴时，H 弹奏一个音）',
    keyTypingLower: '弹奏低八度：白键 Z X C V B N M , . /，黑键 S D G H J L ;',
    keyTypingUpper: '弹奏高八度：白键 Q W E R T Y U I O P，黑键 2 3 5 6 7 9 0',
    keyTypingOctave: '降一个八度，升一个八度',
    symbolOnlyShifted: '仅显示和弦名（按住 Shift+V 查看乐谱）',
  }),
});
