// The names of the voicing types, "All types" and the label "Voicing type", in the four
// interface languages: one place for the sidebar's option and the Progress map's filter.
// Each type's text is under its id in VOICING_TYPE_IDS (ui/theory/voicings.js), so
// t(typeId) names a type.

const table = (texts) => Object.freeze(texts);

export const VOICING_TEXTS = Object.freeze({
  en: table({
    voicingType: 'Voicing type',
    allTypes: 'All types',
    close: 'Close',
    shell: 'Shell',
    rootlessA: 'Rootless A',
    rootlessB: 'Rootless B',
    drop2: 'Drop 2',
    twoHanded: 'Two-handed',
  }),
  ko: table({
    voicingType: '보이싱 유형',
    allTypes: '모든 유형',
    close: '클로즈',
    shell: '셸',
    rootlessA: '루트리스 A',
    rootlessB: '루트리스 B',
    drop2: '드롭 2',
    twoHanded: '양손',
  }),
  ja: table({
    voicingType: 'ボイシングの種類',
    allTypes: 'すべての種類',
    close: 'クローズ',
    shell: 'シェル',
    rootlessA: 'ルートレスA',
    rootlessB: 'ルートレスB',
    drop2: 'ドロップ2',
    twoHanded: '両手',
  }),
  zh: table({
    voicingType: '和弦排列方式',
    allTypes: '全部类型',
    close: '密集排列',
    shell: '骨架和弦',
    rootlessA: '无根音 A',
    rootlessB: '无根音 B',
    drop2: 'Drop 2',
    twoHanded: '双手',
  }),
});
