#include "game/core/SongScores.h"

// One symbol per step, the chromatic run from C3 ("A") up to F6 ("^"): "M" is middle C. A chord "(...)" plays
// its symbols together in one step; the chords put a bass note under the melody on strong beats.

const char* const kBuiltInSongScores[7] = {
    // Ten Little Indians: American traditional (Septimus Winner, 1868).
    "(AM)MMMMQTTQM(HO)OOOOLOOLH(AM)MMMMQTTQM(HT)TRQO(AM)(AM)MMMMQTTQM(HO)OOOOLOOLH(AM)MMMMQTTQM(HT)TR"
    "QO(AM)",
    // Oh! Susanna: Stephen Foster, 1848.
    "MO(AQ)TTVTQMOQQOMOMO(AQ)TTVTQMOQQOO(AM)(FR)RVVVTTQMOMO(AQ)TTVTQMOQQOO(AM)",
    // Humoresque: Antonin Dvorak, Op. 101 No. 7 (opening theme).
    "(AT)VTVX020(H3)253020(AT)VTVX020(H5)02(MY)(AT)VTVX020(H3)253020(AT)VTVX020(H5)02(MY)",
    // The Entertainer: Scott Joplin, 1902 (opening strain).
    "OPQ(MY)QYQ(MY)Y012Y02X0(MY)OPQ(MY)QYQ(MY)VTSVY20YV(O0)OPQ(MY)QYQ(MY)Y012Y02X0(MY)Y02Y02Y0Y2Y02Y0"
    "Y2Y02X0(MY)",
    // Children Songs Mix: traditional nursery tunes (Mary Had a Little Lamb, London Bridge, Row Row Row Your Boat).
    "(AQ)OMOQQQOOOQTT(AQ)OMOQQQQOOQO(AM)(AT)VTRQRTOQRQRT(AT)VTRQRTOTQ(AM)(AM)MMOQQOQRTYYYTTTQQQMMMTRQ"
    "O(AM)",
    // Jasmine: Chinese folk song (Mo Li Hua).
    "(FV)VY0330YY0Y(FV)VY0330YY0Y(FY)YYVY00YVTVYVTRRTRVTRVTVY03YTVYTVROMORTVRTRO(FM)",
    // Prelude in C Major: Johann Sebastian Bach, BWV 846 (first seventeen bars, one figure per bar).
    "(MQ)TY2TY2(MO)V03V03(LO)T03T03(MQ)TY2TY2(MQ)V27V27(MO)SV0SV0(LO)T05T05(LM)QTYQTY(JM)QTYQTY(CJ)OS"
    "YOSY(HL)OTXOTX(HK)QTZQTZ(FJ)OV0OV0(FI)ORXORX(EH)MTYMTY(EF)JMRJMR(CF)JMRJMR(AHMQ)",
};

const char* const kCatalogueSongScores[34] = {
    // Moments musicaux: original melody in the manner of Schubert's F minor moment musical.
    "(FY)YUTURYYZYWUTUWT(MQ)M(FY)YUTURUY31ZYWTQT(FR)(NU)UWYZYWUTR(MQ)TWZYWUTR(FY)YUTURUY31ZYWTQT(FMR)",
    // Happy Birthday: Mildred and Patty Hill (Good Morning to All, 1893).
    "TT(AV)T(AY)XTT(HV)T(H0)YTT(A5)2YX(FV)33(M2)Y(H0)(MY)TTVTYXTTVT0YTT52YXV332Y0YTT(AV)T(AY)XTT(HV)T"
    "(H0)YTT(A5)2YX(FV)33(M2)Y(H0)(MY)",
    // Gavotte: original melody in the manner of Gossec's gavotte.
    "QR(AT)YXVTRQOOMOQR(HT)VTRQO(AQ)MQR(AT)YXVTRQOOVTRQ(HO)TLO(AM)TV(HX)XY0YX(AY)VTVX(FY)VRO(HX)TQR(A"
    "T)YXVTRQOOVTRQ(HO)TLO(AM)",
    // AuldLangSyne: Scottish traditional.
    "H(AM)MMQOMOQ(AM)MQT(FV)VTQQMOMOQMJJH(AM)VTQQMOMOVTQQT(FV)YTQQMOMOQMJJH(AM)",
    // Plasterer: Polish children's folk tune.
    "(AT)QTQTQMORQOT(AT)QTQTQMORQOM(HO)ORRQMTORQOT(AT)QTQTQMORQOM(HO)ORRQMTORQOT(AT)QTQTQMORQOM",
    // Turkish March: Wolfgang Amadeus Mozart, Rondo alla turca K. 331.
    "XVUV(JY)0YXY(J2)321297679767(J[)79(J[)976(J7)230(EY)XVX(JV)XVUV(JY)0YXY(J2)321297679767(J[)79(J["
    ")976(J7)230(EY)XVX(JV)23(M5)57532(H0)Y0(M2)2320Y(HX)23(M5)57532(H0)Y023(H0)YX(MY)",
    // Minuet: Christian Petzold, Minuet in G (from the Anna Magdalena Bach notebook).
    "(H0)TVXY0TT(M2)Y0245TT(JY)0YXV(HX)YXVT(OS)TVXT(CV)(H0)TVXY0TT(M2)Y0245TT(JY)0YXV(HX)YXVT(OV)XVTS"
    "(HT)",
    // A Long Time Ago: Thomas Haynes Bayly, Long, Long Ago (1833).
    "(AM)OQQRTVTQTRORQM(AM)OQQRTVTQROL(AM)(HT)QRTROQRO(HT)QRTROQOH(AM)OQQRTVTQROL(AM)",
    // Romance de Amor: anonymous Spanish guitar romance (melody line).
    "(EX)XXXVTTSQQTX(E2)2220Y(JY)XVVXY(LX)YXXYX(EX)VTTSQ(LS)SSSTS(EQ)QQQTX(EX)XXXVTTSQQTX(E2)2220Y(JY"
    ")XVVXY(LX)YXXYX(EX)VTTSQ(LS)SSSTS(EQ)QQ",
    // Moscow Nights: original melody in the character of a Russian romance.
    "(CV)VRQOQRTV(HW)VTR(JQ)(CV)VRQOQRT0(JZ)VTQ(CO)(KR)RTVWVTRQ(FR)TVY(JV)(H0)YWVT(JR)QRT(JV)TQN(CO)",
    // Greensleeves: English traditional.
    "(JV)Y02320XTVXYVVUVXU(EQ)(JV)Y02320XTVXYXVUSUV(JV)(M5)5420XTVXYVVUVXU(EQ)(M5)5420XTVXYXVUSUV(JV)",
    // Canon in D: Johann Pachelbel.
    "(C4)(J2)(L0)(GZ)(HX)(CV)(HX)(JZ)(C0)(JZ)(LX)(GV)(HT)(CS)(HT)(JQ)(CO)SVT(JS)OSQ(LO)LOV(GT)XVT(HS)"
    "OQZ(C0)47V(HX)TVS(JO)00Z(C0)Z0O(JN)VQS(LO)0ZX(GZ)479(H5)425(C4)20Z(HX)VTS(JQ)TSQ(CJO)",
    // Wedding March: Richard Wagner, Bridal Chorus from Lohengrin.
    "M(FR)RRMTQ(FR)MR(KW)WVTRQRTM(FR)RRMTQ(FR)MR(KW)0YWVT(FR)Y(R3)33Y52(R3)Y3(W8)8753235Y(R3)33Y52(R3"
    ")Y3(W8)_[875(R3)",
    // Red River Valley: North American traditional.
    "HM(AQ)QQOQOMHM(AQ)MQTRQO(HT)RQQOMOQTR(FJ)HHLMOQO(AM)HM(AQ)QQOQOMHM(AQ)MQTRQO(HT)RQQOMOQTR(FJ)HHL"
    "MOQO(AM)",
    // Ode to joy: Ludwig van Beethoven, Symphony No. 9.
    "(AQ)QRTTRQO(AM)MOQQOO(AQ)QRTTRQO(AM)MOQOMM(HO)OQMOQRQMOQRQOMOH(AQ)QRTTRQO(AM)MOQOM(AM)",
    // Dance of the Little Swans: original melody in the manner of Tchaikovsky's dance.
    "(GZ)020ZX(NX)Z0ZXV(GV)XZXVU(NS)UVU(GZ)020ZX(OX)Z0420(NZ)XVU(GS)(L0)0ZX(GZ)ZXV(NX)VUS(NR)SU(GZ)02"
    "0ZX(OX)Z0420(NZ)XVU(GS)",
    // Für Elise: Ludwig van Beethoven, WoO 59.
    "21212X0Y(JV)MQV(EX)QUX(JY)Q21212X0Y(JV)MQV(EX)QYX(JV)XY0(M2)T32(H0)R20(JY)Q0Y(EX)21212X0Y(JV)MQV"
    "(EX)QUX(JY)Q21212X0Y(JV)MQV(EX)QYX(JV)",
    // My Little Donkey: original melody in the character of a Chinese children's song.
    "(AQ)TQMOQRO(HQ)OMLMHM(AQ)TQMVTRQ(HO)RQO(AM)Q(FR)VRO(AQ)TQM(HO)QRT(HT)O(AQ)TQMVTRQ(HO)RQO(AM)",
    // Twinkle Twinkle Little Star: French traditional (Ah! vous dirai-je, maman).
    "MMTTVVTRRQQOOMTTRRQQOTTRRQQOMMTTVVTRRQQOOM(AM)MTTVVT(FR)RQQOOM(AT)TRRQQO(AT)TRRQQO(AM)MTTVVT(FR)"
    "RQQOO(AM)",
    // Little Bee: German children's folk tune (Summ, summ, summ).
    "(AT)QQROOMOQRTTT(AT)QQROOMQTT(AQ)(HO)OOOOQR(AQ)QQQQRT(AT)QQROOMQTT(AM)(AT)QQROOMQTT(AM)",
    // Cancan: Jacques Offenbach, Galop infernal from Orpheus in the Underworld.
    "(AM)ORQO(HT)TTVQR(HO)OORQOMYXVTRQO(AM)ORQO(HT)TTVQR(HO)OORQOTOQ(AM)(AM)ORQO(HT)TTVQR(HO)OORQOMYX"
    "VTRQO(AM)ORQO(HT)TTVQR(HO)OORQOTOQ(AM)",
    // Two Tigers: French traditional (Frère Jacques).
    "MOQMMOQMQRTQRTTVTRQMTVTRQMMHMMHM(AM)OQM(AM)OQM(AQ)RT(AQ)RT(AT)VTRQM(AT)VTRQM(HM)HM(HM)HM",
    // Jingle Bells: James Lord Pierpont, 1857.
    "HQOM(AH)HQOM(FJ)JRQO(HL)TTRO(AQ)HQOM(AH)HQOM(FJ)JRQOTTTTVTRO(AM)T(AQ)QQQQQ(AQ)TMO(AQ)(FR)RRRRQQQ"
    "Q(HO)OQO(HT)(AQ)QQQQQ(AQ)TMO(AQ)(FR)RRRRQQQT(HT)RO(AM)",
    // Beethoven Virus: original melody (a fast C minor piano study).
    "(AY)TY1YTY1(IY)UY3YUY3(HX)TX0XTX0(AY)TY1510Y(FU)Y363YUY(HX)05950X0(M1)0YXY013(H5)310(AY)TY1YTY1("
    "IY)UY3YUY3(H0)1356530(AMY)",
    // Butterfly Lovers: original melody in the character of a Chinese pentatonic love song.
    "(H0)20XVX0(M2)520(HX)(QV)X0VTQTV(OX)0XV(HT)(H0)0257520(M2)0X0(OV)(QX)02520XV(OT)VX0(HT)(Q2)57975"
    "20(M2)50X(OV)X0(QT)QTV(OX)VTQ(HT)VX0(HT5)",
    // We wish you a merry Christmas: English traditional.
    "H(AM)MOML(FJ)JJ(HO)OQOM(AL)HH(AQ)QRQO(FM)JHH(HJ)OL(AM)H(AM)MM(HL)L(AM)LJ(HH)O(AQ)OM(AT)H(HH)JOL("
    "AM)HMMOMLJJJOOQOMLHHQQRQOMJHHJOL(AM)",
    // Horse Race: original melody (a galloping pentatonic fiddle tune).
    "(JV)VV2(JV)VV20YVT(JV)Q(JV)VV2(JV)VV520Y0(E2)(H5)2520YVY(E0)20Y(JV)(H5)257520Y(E0)YVT(JV)QTVY025"
    "7520YVTQT(JV)VVV(JV7)",
    // Radetzky March: original melody in the manner of Johann Strauss I's march.
    "(CV)VVVVXVTST(JV)SOSV0(JT)TTTTVTSQS(JT)QNQ(CS)O(CV)VVVVXVTST(JV)SOSV0(HX)X0X(CV)VSO(JQ)TSQ(CO)(J"
    "2)2220ZXV(C0)000ZXVT(JZ)XVT(CS)V04(J2)ZV2(C0)",
    // Trout: Franz Schubert, Die Forelle (melody after the song).
    "K(DP)PTTPKKKUTRPOP(KR)KKK(DP)PTTPWWWURPOPR(DP)W(IY)YYWUUT(KR)RTU(DT)T(IY)YYWUUT(KR)KOR(DP)PP",
    // Marcia Trionfale: Giuseppe Verdi, Triumphal March from Aida (trumpet theme, freely).
    "(DT)TTTPTW(IU)TR(KR)(KR)RRRORU(DT)RP(DP)(DT)TTTPTW(IY)WU(DT)UW(IY)WUT(KR)PO(DP)P(DW)WWWTW1(K0)YW"
    "(K3)(K3)333036(D5)31(D1)",
    // Water Fight: original melody (a light pentatonic festival dance).
    "(CO)QSVSQO(LL)OQ(CO)(CS)VX0XVS(JQ)SV(JQ)(CO)QSVSQO(LL)OQ(CS)VSQ(JQ)SQO(LL)JL(CO)(CV)VXVSVSQ(CO)O"
    "QS(JV)(CX)X0XVSVX(JV)SQS(CO)",
    // Dance of the Golden Snake: original melody in the manner of the Chinese festival piece.
    "(HT)TVYVT(HT)TVYVTQTVTQO(AM)(HO)OQTQO(JM)MOQOMJMOMJH(HH)(AM)OQ(HT)QO(AM)OQ(HT)QO(AM)OM(HT)VT(AM)"
    "(HT)TVYVTQTVTQO(JM)OQTQO(AM)",
    // Happy New Year: traditional children's song (Xin Nian Hao).
    "MMMHQQQMMQTTRQOOQRRQOQMMQOHLOM(AM)MMH(AQ)QQM(AM)QTT(FR)QO(HO)QRR(AQ)OQM(AM)QOH(HL)O(AM)",
    // Spring Festival Overture: original melody (a festive pentatonic overture).
    "(AM)MOQ(HT)TVT(AQ)OMO(HT)(AM)MOQ(HT)VYV(HT)QOQ(AM)(AT)VTQ(HO)QT(AY)VTQ(HO)(FV)YVT(AQ)TQO(HM)OQT("
    "AM)QTVY0YVTQTVY020Y(HV)TQO(AMY)",
};
